// The check after the restart when the drive does not report the new
// version: each logon counts one more restart in the registry and leaves the
// state and the task for the next, up to REBOOT_RETRY; then the program says
// "Fw Update Fail" and clears them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "road_fixture.h"

namespace road_test {
namespace {

// Run 1 of the road in LAZY_MODE up to the power cycle; the drive took the
// image unless `keepOldFirmware`, when it falls back to the firmware it had.
void UpdateAndPowerCycle(Road& road, bool keepOldFirmware) {
  const RoadMachine& machine = road.Machine();
  ASSERT_EQ(road.DriveRevision(), kFactoryRevision);
  ASSERT_TRUE(machine.KeepDriveState("nvme1"));
  const ProgramEnd first = RunProgram(machine);
  ASSERT_TRUE(first.ended) << first.output;
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot) << machine.DebugOutput();
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  if (keepOldFirmware) {
    ASSERT_TRUE(machine.RestoreDriveState("nvme1"));
  }
  ASSERT_EQ(road.DriveRevision(), keepOldFirmware ? kFactoryRevision : kPackageVersion);
}

struct RetryRow {
  std::string name;
  std::vector<Setting> retrySetting;  // none: the default
  long long retries;
  friend void PrintTo(const RetryRow& row, std::ostream* out) { *out << row.name; }
};

class RebootRetry : public ::testing::TestWithParam<RetryRow> {};

TEST_P(RebootRetry, ChecksUpToRebootRetryTimesThenFailsAndClears) {
  const RetryRow& row = GetParam();
  Road road({.settings = Lazy(row.retrySetting)});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  UpdateAndPowerCycle(road, true);

  for (long long check = 0; check < row.retries; ++check) {
    road.Mark();
    const ToolEnd logon = Logon(
        machine, [&machine, check] { return machine.RegistryDword(L"RebootTimes") == check + 1; });
    ASSERT_TRUE(logon.reached) << "check " << check << "\n" << road.Debug();
    // Nothing shown, nothing cleared: the next restart checks again.
    EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
    EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
    EXPECT_TRUE(FirmwareDownloads(road.Nvme()).empty());
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  }

  road.Mark();
  // The end of the check removes the task, its last act.
  const ToolEnd last = Logon(machine, [&machine] { return machine.LogonTaskCommands().empty(); });
  ASSERT_TRUE(last.reached) << road.Debug();
  const auto boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].text, "Fw Update Fail\n");
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(machine.RegistryText(L"RebootTimes"), "");
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), "");
  EXPECT_EQ(road.DriveRevision(), kFactoryRevision);
}

INSTANTIATE_TEST_SUITE_P(Rows, RebootRetry,
                         ::testing::Values(RetryRow{"None", {{"REBOOT_RETRY", "0"}}, 0},
                                           RetryRow{"Default", {}, 2},
                                           RetryRow{"One", {{"REBOOT_RETRY", "1"}}, 1}),
                         RowName());

}  // namespace
}  // namespace road_test
