// Two drives' works, one set aside and one pending. The first drive's flow
// stopped for its power cycle; with that drive away the person ran the
// second drive's flow, which set the first drive's work aside and stopped
// for its own power cycle. Now the first drive is back and the second away:
// the person chooses the first drive and confirms. Its own work comes back
// and resumes at the state it kept, its package and configuration chosen
// from its own values (its selection saw only the second drive's), the
// second drive's pending work is set aside in its place, and nothing of
// either is lost; where the first drive's flow then cannot start, both are
// put back as they were. Once the first drive's flow has ended, the
// person's choice of the second drive brings that drive's work back,
// waiting for their click. On the QC1200 and on the QC1500, whose package
// is chosen by the drive's flash as its values name it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Messages.h"
#include "Resource.h"
#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kQuestion[] = "All Data will be deleted";
// The window names the drive the pending work waits for.
constexpr char kWaits[] = "Label 1004: \"Unfinished work waits for its device: ";

struct LineRow {
  std::string name;
  FlowSetup setup;
  long long pending;  // the state each drive's first stage leaves
  std::vector<std::string> resumedSteps;
  long long resumedState;  // the state the first drive's resumed stage leaves
  bool clicks;             // the person presses Update (the run is attended)
  // The drives' part is named by neither their firmware nor their system
  // block: the package tells it by its support list, and a drive in LLF mode
  // names its flash only by the values kept for it.
  bool partBySupportList = false;
  friend void PrintTo(const LineRow& row, std::ostream* out) { *out << row.name; }
};

// The person, shown what the work waits for, chooses the first listed drive
// and presses Update once it is ready; where the run is unattended it
// starts the request by itself (a click as well would queue a second one).
json ChooseFirst(const std::string& shown, bool clicks) {
  json actions = json::array(
      {{{"after_debug_output", shown}, {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}}});
  if (clicks) {
    actions.push_back({{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}});
  }
  return actions;
}

class OwnSetAsideWork : public ::testing::TestWithParam<LineRow> {
 protected:
  void SetUp() override {
    const LineRow& row = GetParam();
    ASSERT_TRUE(road_.Ready());
    if (row.partBySupportList) {
      ASSERT_TRUE(TellThePartBySupportList(Machine().ProgramFolder(), "C1500R10", "B47R"));
    }
    firstMark_ = DriveMarkText(Machine().Folder(), kOther);
    secondMark_ = DriveMarkText(Machine().Folder(), kSecond);
    // The first drive's flow stops for its power cycle.
    ASSERT_TRUE(Machine().Edit([](json& m) { PersonChooses(m, 0); }));
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    ASSERT_TRUE(RunProgram(Machine()).ended) << road_.Debug();
    ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), row.pending);
    ASSERT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), firstMark_);
    // Away, its work waits; the second drive's flow takes its place.
    ASSERT_TRUE(Machine().Edit([this, &row](json& m) {
      first_ = TakeOffThePc(m, kOther);
      m["user_actions"] = ChooseFirst(kWaits, row.clicks);
    }));
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    road_.Mark();
    ASSERT_TRUE(RunProgram(Machine()).ended) << road_.Debug();
    ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), row.pending) << road_.Debug();
    ASSERT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), secondMark_);
    ASSERT_EQ(SetAsideFor(Machine(), firstMark_).state, row.pending);
    // The first drive back, the second away: the person takes the first.
    ASSERT_TRUE(Machine().Edit([this, &row](json& m) {
      second_ = TakeOffThePc(m, kSecond);
      m["pci"].push_back(first_);
      m["user_actions"] = ChooseFirst(kWaits, row.clicks);
    }));
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  }

  const RoadMachine& Machine() const { return road_.Machine(); }

  FlowRoad road_{GetParam().setup};
  std::string firstMark_;
  std::string secondMark_;
  json first_;
  json second_;
};

TEST_P(OwnSetAsideWork, ResumesAtItsStateAndTheOtherIsSetAside) {
  const LineRow& row = GetParam();
  road_.Mark();
  const ProgramEnd run = RunProgram(Machine());
  ASSERT_TRUE(run.ended) << run.output << road_.Debug();
  const std::string debug = road_.Debug();
  const std::vector<AskedBox> boxes = road_.Boxes();
  ASSERT_FALSE(boxes.empty()) << debug;
  EXPECT_EQ(boxes[0].text.find(kQuestion), 0u) << debug;
  // The first drive's flow goes on where it stopped, from its own package.
  EXPECT_EQ(debug.find("No firmware version in the package!"), std::string::npos) << debug;
  EXPECT_EQ(road_.StepTexts(), row.resumedSteps) << debug;
  EXPECT_FALSE(HasWrites(VendorRequests(road_.Records(), kSecond)));
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), row.resumedState);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), firstMark_);
  EXPECT_EQ(SetAsideFor(Machine(), firstMark_).state, -1);
  EXPECT_EQ(SetAsideFor(Machine(), secondMark_).state, row.pending);
  EXPECT_EQ(Machine().RegistrySubKeys(kSetAsideKey).size(), 1u);
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});

  // Its later stages end the flow; the second drive is back, and the
  // person, who keeps the PC on, chooses it: its work comes back and waits.
  for (int stage = 0; stage < 2 && Machine().RegistryDword(L"DeviceState") != 4; ++stage) {
    ASSERT_EQ(road_.PowerCycleAndLogon().exitCode, 0) << road_.Debug();
  }
  ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), 4) << road_.Debug();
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
      Named("the second drive's work back with its logon task", [this, &row] {
        return road_.Debug().find(" back (state " + std::to_string(row.pending) + ")\n") !=
                   std::string::npos &&
               !Machine().LogonTaskCommands().empty();
      });
  const ProgramEnd last = RunProgramUntil(Machine(), backWithItsTask);
  ASSERT_TRUE(last.reached) << last.output << road_.Debug();
  EXPECT_NE(road_.Debug().find(kFlowPassLabel), std::string::npos) << road_.Debug();
  EXPECT_NE(road_.Debug().find("CFlashwrightDlg::OnDeviceSelChange -> work set aside for "),
            std::string::npos)
      << road_.Debug();
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), row.pending);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), secondMark_);
  EXPECT_TRUE(Machine().RegistrySubKeys(kSetAsideKey).empty());
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
}

// Confirmed, but the first drive's flow cannot start (its configuration
// image cannot be written): its own work goes back aside, and the second
// drive's work is pending again, its task with it.
TEST_P(OwnSetAsideWork, AFlowThatDoesNotStartPutsBothBack) {
  const LineRow& row = GetParam();
  const std::filesystem::path blocked = Machine().ProgramFolder() / "config.bin";
  std::filesystem::remove(blocked);
  ASSERT_TRUE(std::filesystem::create_directory(blocked));
  road_.Mark();
  const ProgramEnd run = RunProgramUntil(
      Machine(), DebugGains(Machine(), "CTestThread::OnLlfUpdate -> The request ended"));
  ASSERT_TRUE(run.reached) << run.output << road_.Debug();
  EXPECT_TRUE(road_.StepTexts().empty()) << road_.Debug();
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), row.pending);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), secondMark_);
  EXPECT_EQ(SetAsideFor(Machine(), firstMark_).state, row.pending);
  EXPECT_EQ(SetAsideFor(Machine(), secondMark_).state, -1);
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OwnSetAsideWork,
    ::testing::Values(
        LineRow{"Qc1200",
                {WithSecondDrive(WithQc1200Nvme({.dramLess = true}), false),
                 Qc1200NvmePackage(true, {"DL_MODE=1"}),
                 kOther,
                 {{"SUPPORT_NOT_WS", "1"}}},
                3,
                {"-- Step 02 -- Download Spi  -> Pass"},
                4,
                true},
        LineRow{
            "Qc1500",
            {WithSecondDrive(WithQc1500Line({.formatted = true, .unnamedPart = true}), true),
             Qc1500LinePackage(false, Qc1500LineParameters()), kOther},
            1,
            {"-- Step 00 -- Clear system block  -> Pass", "-- Step 01 -- Download banka1  -> Pass",
             "-- Step 02 -- Switch To Llf Mode  ->   Pass",
             "-- Step 03 -- Clear DL Tag and setting in SPI  -> Pass"},
            3,
            false,
            true}),
    RowName());

}  // namespace
}  // namespace road_test
