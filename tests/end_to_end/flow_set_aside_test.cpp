// A drive's pending flow that another drive's flow takes the place of is set
// aside for it, never lost. Two of the line's drives: the person starts the
// flow of the second, which stops for its first power cycle; the drive then
// leaves the PC. The person chooses the first drive and runs its flow to its
// end: the second drive's work waits, set aside with everything kept for it,
// and starts nothing at logon. Once the drive is back, the person's next
// start selects it and resumes its flow as pending work, without the
// question, on the values kept for it, to its end. A resumed request asks
// nothing whatever the person selects while it is on its way.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Messages.h"
#include "Resource.h"
#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "platform/text.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kQuestion[] = "All Data will be deleted";

// The values kept for a drive's work that go with it when it is set aside.
const wchar_t* const kWorkValues[] = {L"SerialNum",   L"ModeName",  L"DriverName",
                                      L"nandType",    L"config",    L"FwVerFile",
                                      L"FwVerDevice", L"SmartInfo", L"UpdatedDriveMark"};

std::map<std::wstring, std::string> KeptValues(const RoadMachine& machine) {
  std::map<std::wstring, std::string> values;
  for (const wchar_t* name : kWorkValues) values[name] = machine.RegistryText(name);
  return values;
}

bool AskedTheQuestion(const std::vector<AskedBox>& boxes) {
  for (const AskedBox& box : boxes) {
    if (box.text.find(kQuestion) != std::string::npos) return true;
  }
  return false;
}

struct ComeBackRow {
  std::string name;
  test_support::MachineEdit first;  // the line's drive "nvme1"
  bool formatted;                   // the second drive runs its full firmware
  LlfPackage package;
  std::vector<long long> states;  // the states each drive's flow leaves, until 0
  DWORD bankImageAt;
  bool firstReportsItself =
      false;  // the first drive runs its full firmware: its flow keeps its name
  friend void PrintTo(const ComeBackRow& row, std::ostream* out) { *out << row.name; }
};

class SetAsideWork : public ::testing::TestWithParam<ComeBackRow> {};

TEST_P(SetAsideWork, ComesBackWithItsDriveAndEnds) {
  const ComeBackRow& row = GetParam();
  FlowRoad road(SecondDrivesFlow(row.first, row.formatted, row.package));
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  ProgramEnd run = RunProgram(machine);
  ASSERT_TRUE(run.ended) << run.output << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), row.states[0]) << road.Debug();
  const std::string secondMark = DriveMarkText(machine.Folder(), kSecond);
  ASSERT_EQ(machine.RegistryText(L"UpdatedDriveMark"), secondMark);
  const std::map<std::wstring, std::string> secondValues = KeptValues(machine);

  // The second drive leaves; the person chooses the first and confirms.
  json second;
  ASSERT_TRUE(machine.Edit([&second](json& m) {
    second = TakeOffThePc(m, kSecond);
    PersonTakesUpTheFirstWhileWorkWaits(m);
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  run = RunProgram(machine);
  ASSERT_TRUE(run.ended) << run.output << road.Debug();
  EXPECT_TRUE(AskedTheQuestion(road.Boxes())) << road.Debug();
  EXPECT_TRUE(HasWrites(VendorRequests(road.Records(), kOther)));
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), row.states[0]) << road.Debug();
  const std::string firstMark = DriveMarkText(machine.Folder(), kOther);
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), firstMark);
  if (row.firstReportsItself) {
    // Its flow keeps its own recovery set whole, from the first write.
    std::string serial = machine.RegistryText(L"SerialNum");
    serial.erase(serial.find_last_not_of(' ') + 1);
    EXPECT_EQ(serial, firstMark.substr(firstMark.find('\t') + 1,
                                       firstMark.rfind('\t') - firstMark.find('\t') - 1));
    EXPECT_NE(machine.RegistryText(L"ModeName"), "");
  }
  ASSERT_TRUE(machine.Edit([](json& m) { m.erase("user_actions"); }));

  // The first drive's flow to its end, at its logons; the second drive's
  // work stays set aside, whole, all along.
  for (std::size_t stage = 1; stage < row.states.size(); ++stage) {
    SCOPED_TRACE("first drive, stage " + std::to_string(stage));
    const ToolEnd logon = road.PowerCycleAndLogon();
    ASSERT_EQ(logon.exitCode, 0) << logon.output << road.Debug();
    EXPECT_FALSE(AskedTheQuestion(road.Boxes())) << road.Debug();
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.states[stage]) << road.Debug();
    const SetAside aside = SetAsideFor(machine, secondMark);
    EXPECT_EQ(aside.state, row.states[0]);
    for (const auto& [name, value] : secondValues) {
      EXPECT_EQ(aside.Text(machine, name), value) << platform::ToUtf8(name);
    }
  }
  const std::vector<BYTE>& bank = road.Images().bankImage;
  EXPECT_EQ(DriveMemory(machine.Folder(), kOther, row.bankImageAt, static_cast<DWORD>(bank.size())),
            bank);
  // Nothing pending, nothing to start the program at logon.
  EXPECT_TRUE(machine.LogonTaskCommands().empty());

  // The second drive is back: the person's start resumes its work there.
  ASSERT_TRUE(machine.Edit([&second](json& m) { m["pci"].push_back(second); }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const std::map<std::string, std::string> firstState = LastingState(machine, kOther);
  for (std::size_t stage = 1; stage < row.states.size(); ++stage) {
    SCOPED_TRACE("second drive, stage " + std::to_string(stage));
    if (stage == 1) {
      road.Mark();
      run = RunProgram(machine);
      ASSERT_TRUE(run.ended) << run.output << road.Debug();
      EXPECT_NE(road.Debug().find("work set aside for " +
                                  secondMark.substr(0, secondMark.find('\t')) + " "),
                std::string::npos)
          << road.Debug();
    } else {
      const ToolEnd logon = road.PowerCycleAndLogon();
      ASSERT_EQ(logon.exitCode, 0) << logon.output << road.Debug();
    }
    const std::string debug = road.Debug();
    EXPECT_NE(debug.find("Combo 1001: selection 1\n"), std::string::npos) << debug;
    EXPECT_FALSE(AskedTheQuestion(road.Boxes())) << debug;
    EXPECT_FALSE(road.StepTexts().empty()) << debug;
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.states[stage]) << debug;
    EXPECT_TRUE(OnlyScanRequests(VendorRequests(road.Records(), kOther))) << debug;
    EXPECT_EQ(SetAsideFor(machine, secondMark).state, -1);
  }
  EXPECT_EQ(LastingState(machine, kOther), firstState);
  EXPECT_EQ(
      DriveMemory(machine.Folder(), kSecond, row.bankImageAt, static_cast<DWORD>(bank.size())),
      bank);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_TRUE(machine.RegistrySubKeys(kSetAsideKey).empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, SetAsideWork,
                         ::testing::Values(
                             // The second drive stops in LLF mode, which finds its package only
                             // through the flash folder and configuration kept for it.
                             ComeBackRow{
                                 .name = "Qc1500InLlfMode",
                                 .first = WithQc1500Line({.formatted = true}),
                                 .formatted = true,
                                 .package = Qc1500LinePackage(false, Qc1500LineParameters()),
                                 .states = {1, 3, 4, 0},
                                 .bankImageAt = kQc1500BankImage},
                             ComeBackRow{.name = "Qc1200InItsRomCode",
                                         .first = WithQc1200Nvme({.dramLess = true}),
                                         .formatted = false,
                                         .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                         .states = {3, 4, 0},
                                         .bankImageAt = kQc1200BankImage}),
                         RowName());

// The second drive's flow resumes at logon; right after the program selected
// it, the person chooses the first drive in the list. The resumed request
// was on its way: it asks nothing and runs on the second drive alone, and
// the first drive's selection follows it.
TEST(ResumedRequest, AsksNothingWhenThePersonChoosesAnotherDrive) {
  FlowRoad road(SecondDrivesFlow(WithQc1200Nvme({.dramLess = true}), false,
                                 Qc1200NvmePackage(true, {"DL_MODE=1"})));
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const ProgramEnd run = RunProgram(machine);
  ASSERT_TRUE(run.ended) << run.output << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 3) << road.Debug();
  const std::map<std::string, std::string> firstState = LastingState(machine, kOther);
  ASSERT_TRUE(machine.Edit([](json& m) {
    m["user_actions"] = json::array({{{"after_message", WM_SELECT_DEVICE_RESULT},
                                      {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}}});
  }));
  const ToolEnd logon = road.PowerCycleAndLogon();
  ASSERT_EQ(logon.exitCode, 0) << logon.output << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_FALSE(AskedTheQuestion(road.Boxes())) << debug;
  EXPECT_EQ(road.StepTexts(), std::vector<std::string>{"-- Step 02 -- Download Spi  -> Pass"})
      << debug;
  EXPECT_TRUE(HasWrites(VendorRequests(road.Records(), kSecond)));
  EXPECT_FALSE(HasWrites(VendorRequests(road.Records(), kOther))) << debug;
  EXPECT_EQ(LastingState(machine, kOther), firstState);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4);
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), DriveMarkText(machine.Folder(), kSecond));
}

}  // namespace
}  // namespace road_test
