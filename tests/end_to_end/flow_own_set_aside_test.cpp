// Two drives' works, one set aside and one pending. The first drive's flow
// stopped for its power cycle; with that drive away the person ran the
// second drive's flow, which set the first drive's work aside and stopped
// for its own power cycle. Now the first drive is back and the second away:
// the person chooses the first drive and confirms. Its own work comes back
// and resumes at the state it kept, the second drive's pending work is set
// aside in its place, and nothing of either is lost; where the first
// drive's flow then cannot start, both are put back as they were. Once the
// first drive's flow has ended, the person's choice of the second drive
// brings that drive's work back, waiting for their click.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Messages.h"
#include "Resource.h"
#include "flow_fixture.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kModel[] = "QRX QC1200 512GB";
constexpr char kFirstSerial[] = "QC12A0000000001";
constexpr char kQuestion[] = "All Data will be deleted";

std::string WaitsFor(const std::string& serial) {
  return std::string("Label 1004: \"Unfinished work waits for its device: ") + kModel + " " +
         serial + "\"";
}

// The person, shown what the work waits for, chooses the first listed drive
// and presses Update.
json ChooseFirstAndUpdate(const std::string& shown) {
  return json::array(
      {{{"after_debug_output", shown}, {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}},
       {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
}

class OwnSetAsideWork : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.Ready());
    firstMark_ = DriveMarkText(Machine().Folder(), kOther);
    secondMark_ = DriveMarkText(Machine().Folder(), kSecond);
    // The first drive's flow stops for its power cycle.
    ASSERT_TRUE(Machine().Edit([](json& m) { PersonChooses(m, 0); }));
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    ASSERT_TRUE(RunProgram(Machine()).ended) << road_.Debug();
    ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), 3);
    ASSERT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), firstMark_);
    // Away, its work waits; the second drive's flow takes its place.
    ASSERT_TRUE(Machine().Edit([this](json& m) {
      first_ = TakeOffThePc(m, kOther);
      m["user_actions"] = ChooseFirstAndUpdate(WaitsFor(kFirstSerial));
    }));
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    road_.Mark();
    ASSERT_TRUE(RunProgram(Machine()).ended) << road_.Debug();
    ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), 3) << road_.Debug();
    ASSERT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), secondMark_);
    ASSERT_EQ(SetAsideFor(Machine(), firstMark_).state, 3);
    // The first drive back, the second away: the person takes the first.
    ASSERT_TRUE(Machine().Edit([this](json& m) {
      second_ = TakeOffThePc(m, kSecond);
      m["pci"].push_back(first_);
      m["user_actions"] = ChooseFirstAndUpdate(WaitsFor(kSecondSerial));
    }));
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  }

  const RoadMachine& Machine() const { return road_.Machine(); }

  FlowRoad road_{{WithSecondDrive(WithQc1200Nvme({.dramLess = true}), false),
                  Qc1200NvmePackage(true, {"DL_MODE=1"}),
                  kOther,
                  {{"SUPPORT_NOT_WS", "1"}}}};
  std::string firstMark_;
  std::string secondMark_;
  json first_;
  json second_;
};

TEST_F(OwnSetAsideWork, ResumesAtItsStateAndTheOtherIsSetAside) {
  road_.Mark();
  const ProgramEnd run = RunProgram(Machine());
  ASSERT_TRUE(run.ended) << run.output << road_.Debug();
  const std::string debug = road_.Debug();
  const std::vector<AskedBox> boxes = road_.Boxes();
  ASSERT_FALSE(boxes.empty()) << debug;
  EXPECT_EQ(boxes[0].text.find(kQuestion), 0u) << debug;
  // The first drive's flow goes on where it stopped: the SPI stage.
  EXPECT_EQ(road_.StepTexts(), std::vector<std::string>{"-- Step 02 -- Download Spi  -> Pass"});
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 4);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), firstMark_);
  EXPECT_EQ(SetAsideFor(Machine(), firstMark_).state, -1);
  EXPECT_EQ(SetAsideFor(Machine(), secondMark_).state, 3);
  EXPECT_EQ(Machine().RegistrySubKeys(kSetAsideKey).size(), 1u);
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});

  // Its LLF stage ends the flow; the second drive is back, and the person,
  // who keeps the PC on, chooses it: its work comes back and waits.
  ASSERT_TRUE(Machine().Edit([this](json& m) {
    m["pci"].push_back(second_);
    m["user_actions"] = json::array({{{"after_debug_output", "New firmware is ready for device."},
                                      {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 1}}}}});
  }));
  ASSERT_TRUE(Machine().AnswerBoxes({{"", "New firmware is ready for device.", "no"}}, "yes"));
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  road_.Mark();
  // Back, with the task that starts the program at logon.
  const std::function<bool()> backWithItsTask =
      Named("the second drive's work back with its logon task", [this] {
        return road_.Debug().find(" back (state 3)\n") != std::string::npos &&
               !Machine().LogonTaskCommands().empty();
      });
  const ProgramEnd last = RunProgramUntil(Machine(), backWithItsTask);
  ASSERT_TRUE(last.reached) << last.output << road_.Debug();
  EXPECT_NE(road_.Debug().find(kFlowPassLabel), std::string::npos) << road_.Debug();
  EXPECT_NE(road_.Debug().find("CFlashwrightDlg::OnDeviceSelChange -> work set aside for "),
            std::string::npos)
      << road_.Debug();
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), secondMark_);
  EXPECT_TRUE(Machine().RegistrySubKeys(kSetAsideKey).empty());
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
}

// Confirmed, but the first drive's flow cannot start (its configuration
// image cannot be written): its own work goes back aside, and the second
// drive's work is pending again, its task with it.
TEST_F(OwnSetAsideWork, AFlowThatDoesNotStartPutsBothBack) {
  const std::filesystem::path blocked = Machine().ProgramFolder() / "config.bin";
  std::filesystem::remove(blocked);
  ASSERT_TRUE(std::filesystem::create_directory(blocked));
  road_.Mark();
  const ProgramEnd run = RunProgramUntil(
      Machine(), DebugGains(Machine(), "CTestThread::OnLlfUpdate -> The request ended"));
  ASSERT_TRUE(run.reached) << run.output << road_.Debug();
  EXPECT_TRUE(road_.StepTexts().empty()) << road_.Debug();
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), secondMark_);
  EXPECT_EQ(SetAsideFor(Machine(), firstMark_).state, 3);
  EXPECT_EQ(SetAsideFor(Machine(), secondMark_).state, -1);
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
}

}  // namespace
}  // namespace road_test
