// What a flow or an update keeps is its own drive's, whatever the person
// selects while it runs. Two of the line's drives, each with its serial
// number: the person starts the first drive's work, and chooses the second
// drive in the list as each stage of the flow ends (its last step's text on
// the screen, its state not yet kept), as the update activates its image,
// and as the check after the restart begins. The state is kept with the
// first drive's mark and values, every stage resumes there, and nothing of
// the work reaches the second drive; the check decides on the updated
// drive's version or not at all.
#include <gtest/gtest.h>

#include <map>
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

// The person's choice of the second drive once `trigger` is in the
// debugger output.
json ChooseTheSecondAfter(const std::string& trigger) {
  return {{"after_debug_output", trigger},
          {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 1}}}};
}

struct StageEndsRow {
  std::string name;
  test_support::MachineEdit first;  // the line's drive "nvme1", the flow's
  bool secondFormatted;
  LlfPackage package;
  std::vector<long long> states;  // the state each stage leaves, until 0
  // The text of each stage's last step: the second drive is chosen there.
  std::vector<std::string> stageEnds;
  DWORD bankImageAt;
  friend void PrintTo(const StageEndsRow& row, std::ostream* out) { *out << row.name; }
};

class SelectionAtEachStageEnd : public ::testing::TestWithParam<StageEndsRow> {};

TEST_P(SelectionAtEachStageEnd, TheFlowKeepsItsOwnDrivesRecord) {
  const StageEndsRow& row = GetParam();
  const test_support::MachineEdit drives = WithSecondDrive(row.first, row.secondFormatted);
  FlowRoad road({drives, row.package, kOther, {{"SUPPORT_NOT_WS", "1"}}});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const std::map<std::string, std::string> secondState = LastingState(machine, kSecond);
  const std::string flowMark = DriveMarkText(machine.Folder(), kOther);
  for (std::size_t stage = 0; stage < row.states.size(); ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    ASSERT_TRUE(machine.Edit([&row, stage](json& m) {
      m["user_actions"] = json::array();
      if (stage == 0) {
        m["user_actions"].push_back(
            {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}});
      }
      m["user_actions"].push_back(ChooseTheSecondAfter(row.stageEnds[stage]));
    }));
    if (stage == 0) {
      road.Mark();
      const ProgramEnd start = RunProgram(machine);
      ASSERT_TRUE(start.ended) << start.output << road.Debug();
    } else {
      const ToolEnd logon = road.PowerCycleAndLogon();
      ASSERT_EQ(logon.exitCode, 0) << logon.output << road.Debug();
    }
    const std::string debug = road.Debug();
    EXPECT_NE(debug.find("UserAction: choose entry 1 of control 1001\n"), std::string::npos)
        << debug;
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.states[stage]) << debug;
    if (row.states[stage] != 0) {
      EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), flowMark);
      EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
    }
    EXPECT_FALSE(HasWrites(VendorRequests(road.Records(), kSecond))) << debug;
    EXPECT_EQ(LastingState(machine, kSecond), secondState);
  }
  EXPECT_NE(road.Debug().find(kFlowPassLabel), std::string::npos) << road.Debug();
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  const std::vector<BYTE>& bank = road.Images().bankImage;
  EXPECT_EQ(DriveMemory(machine.Folder(), kOther, row.bankImageAt, static_cast<DWORD>(bank.size())),
            bank);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SelectionAtEachStageEnd,
    ::testing::Values(StageEndsRow{.name = "Qc1500",
                                   .first = WithQc1500Line({.formatted = true}),
                                   .secondFormatted = true,
                                   .package = Qc1500LinePackage(false, Qc1500LineParameters()),
                                   .states = {1, 3, 4, 0},
                                   .stageEnds = {"Switch To Llf Mode  ->   Pass",
                                                 "Clear DL Tag and setting in SPI  -> Pass",
                                                 "Set Flash Type  -> Pass", "Do LLF  -> Pass"},
                                   .bankImageAt = kQc1500BankImage},
                      StageEndsRow{.name = "Qc1200",
                                   .first = WithQc1200Nvme({.dramLess = true}),
                                   .secondFormatted = true,
                                   .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                   .states = {3, 4, 0},
                                   .stageEnds = {"Clear DL Tag and setting in SPI  -> Pass",
                                                 "Download Spi  -> Pass", "Do LLF  -> Pass"},
                                   .bankImageAt = kQc1200BankImage}),
    RowName());

// The update of the first of two drives, the second chosen as the image is
// activated: the check after the restart is the first drive's, with the
// version the update sent, and ends on it.
TEST(SelectionDuringTheUpdate, TheCheckStaysTheUpdatedDrives) {
  Road road({.edit = [](json& m) { AddSecondQc1200(m); }, .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(machine.Edit(
      [](json& m) { m["user_actions"] = json::array({ChooseTheSecondAfter("After acitve")}); }));
  road.Mark();
  const ProgramEnd run = RunProgram(machine);
  ASSERT_TRUE(run.ended) << run.output << road.Debug();
  EXPECT_NE(road.Debug().find("UserAction: choose entry 1 of control 1001\n"), std::string::npos)
      << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot) << road.Debug();
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), DriveMarkText(machine.Folder(), "nvme1"));
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), kPackageVersion);
  EXPECT_EQ(machine.RegistryText(L"SerialNum"), "QC12A0000000001     ");

  ASSERT_TRUE(machine.Edit([](json& m) { m.erase("user_actions"); }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const ToolEnd logon = Logon(machine, [&road] { return !road.Boxes().empty(); });
  ASSERT_TRUE(logon.reached) << road.Debug();
  ASSERT_EQ(road.Boxes().size(), 1u) << road.Debug();
  EXPECT_EQ(road.Boxes()[0].text, "Fw Update Done\n");
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(road.DriveRevision("/dev/nvme1"), kPackageVersion);
  EXPECT_EQ(road.DriveRevision("/dev/nvme2"), kFactoryRevision);
}

// The update of the first drive did not take (it falls back to the firmware
// it had), while the second drive runs the package's version. At logon the
// second drive is chosen as soon as the list shows, queued behind the
// program's own selection of the updated drive: the check decides on the
// updated drive's version - one more restart counted - or not at all, and
// never takes the second drive's version for the updated one's.
TEST(SelectionDuringTheUpdate, AQueuedSelectionNeverDecidesTheCheck) {
  Road road({.edit =
                 [](json& m) {
                   AddSecondQc1200(m);
                   m["pci"].back()["model"]["firmwareRevision"] = kPackageVersion;
                 },
             .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(road.DriveRevision("/dev/nvme1"), kFactoryRevision);
  ASSERT_TRUE(machine.KeepDriveState("nvme1"));
  ASSERT_TRUE(RunProgram(machine).ended);
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot) << machine.DebugOutput();
  const std::string mark = machine.RegistryText(L"UpdatedDriveMark");
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  ASSERT_TRUE(machine.RestoreDriveState("nvme1"));
  ASSERT_EQ(road.DriveRevision("/dev/nvme1"), kFactoryRevision);

  ASSERT_TRUE(machine.Edit([](json& m) {
    m["user_actions"] = json::array({{{"after_message", WM_UPDATE_DEVICE_LIST},
                                      {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 1}}}}});
  }));
  road.Mark();
  // The check compared a version, or found the selected drive not the
  // updated one; and the person's choice came.
  const auto decidedOrNot = [&road] {
    const std::string debug = road.Debug();
    return debug.find("UserAction: choose entry 1 of control 1001") != std::string::npos &&
           (debug.find("CTestThread::CheckFwVerAfterUpdate -> ") != std::string::npos ||
            debug.find("CFlashwrightDlg::CheckUpdateAfterReboot -> the work kept is ") !=
                std::string::npos);
  };
  const ToolEnd logon = Logon(machine, decidedOrNot);
  ASSERT_TRUE(logon.reached) << logon.output << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_EQ(debug.find("Fw Update Done"), std::string::npos) << debug;
  // A version read is the updated drive's: not the package's.
  const std::size_t compared = debug.find("CTestThread::CheckFwVerAfterUpdate -> ");
  if (compared != std::string::npos) {
    EXPECT_NE(debug.find(" 0 0\n", compared), std::string::npos) << debug;
  }
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), mark);
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), kPackageVersion);
}

}  // namespace
}  // namespace road_test
