// Pending work whose resumed flow finds nothing it can do on its drive
// holds the PC no longer than an absent drive does. A QC1200 flow waits in
// the state after its ROM reset, and its drive now reports the LLF
// information it had lost (it runs a system again): each start that resumes
// it shows "FW on device is already up to date!" and counts, and past
// REBOOT_RETRY (2) the work ends - no state, no values, no logon task - and
// the next start begins afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_fixture.h"

namespace road_test {
namespace {

constexpr char kUpToDate[] = "Label 1004: \"FW on device is already up to date!\"";

TEST(ResumedWorkNotStarted, EndsPastTheRetries) {
  FlowRoad road({WithQc1200Nvme({.dramLess = true, .formatted = true}),
                 Qc1200NvmePackage(true, {"DL_MODE=1"}),
                 kFlowNvme,
                 {{"SUPPORT_NOT_WS", "1"}}});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(LeavePendingWork(machine, 3));
  for (const long long counted : {1LL, 2LL, -1LL}) {
    SCOPED_TRACE("start counting " + std::to_string(counted));
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    road.Mark();
    const ProgramEnd start =
        RunProgramUntil(machine, DebugGains(machine, "CFlashwrightDlg::OnResumeNotStarted -> "));
    ASSERT_TRUE(start.reached) << start.output << road.Debug();
    const std::string debug = road.Debug();
    EXPECT_NE(debug.find(kUpToDate), std::string::npos) << debug;
    EXPECT_NE(debug.find("The request ended with no flow to resume"), std::string::npos) << debug;
    EXPECT_TRUE(road.StepTexts().empty()) << debug;
    if (counted > 0) {
      EXPECT_NE(debug.find("the pending work did not go on: start " + std::to_string(counted) +
                           " of 2\n"),
                std::string::npos)
          << debug;
      EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
      EXPECT_EQ(machine.RegistryDword(L"RebootTimes"), counted);
    } else {
      EXPECT_NE(debug.find("CFlashwrightDlg::OnResumeNotStarted -> the pending work did not go on "
                           "past 2 starts: it ended\n"),
                std::string::npos)
          << debug;
      EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
      EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), "");
      EXPECT_TRUE(machine.LogonTaskCommands().empty());
    }
  }
  // Nothing waits any more: the next start shows the drive as any start
  // does and resumes nothing.
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const ProgramEnd fresh =
      RunProgramUntil(machine, DebugGains(machine, "Combo 1001: selection 0\n"));
  ASSERT_TRUE(fresh.reached) << fresh.output << road.Debug();
  EXPECT_EQ(road.Debug().find("The request ended with no flow to resume"), std::string::npos)
      << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
}

}  // namespace
}  // namespace road_test
