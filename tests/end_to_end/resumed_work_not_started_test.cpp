// Pending work whose package holds nothing for its drive as the drive now
// reports itself holds the PC no longer than an absent drive does, and is
// not thrown away. A QC1200 flow waits in the state after its ROM reset,
// and its drive reports the LLF information it had lost (it runs a system
// again, on a flash no folder of the package is for): each start that
// resumes it shows the package's failure, "No firmware version in the
// package!" - never that the drive is up to date - and counts in
// "ResumeFailTimes"; past REBOOT_RETRY (2) the logon task goes, and the
// state and the values stay for the drive. A later start shows the same
// and takes nothing more away.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "flow_fixture.h"

namespace road_test {
namespace {

constexpr char kNoPackage[] = "Label 1004: \"No firmware version in the package!\"";

TEST(ResumedWorkNotStarted, PastTheRetriesOnlyTheTaskGoes) {
  FlowRoad road({WithQc1200Nvme({.dramLess = true, .formatted = true}),
                 Qc1200NvmePackage(true, {"DL_MODE=1"}),
                 kFlowNvme,
                 {{"SUPPORT_NOT_WS", "1"}}});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(LeavePendingWork(machine, 3));
  const std::string mark = machine.RegistryText(L"UpdatedDriveMark");
  for (const int start : {1, 2, 3, 4}) {
    SCOPED_TRACE("start " + std::to_string(start));
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    road.Mark();
    const ProgramEnd run =
        RunProgramUntil(machine, DebugGains(machine, " -> the pending work did not go on"));
    ASSERT_TRUE(run.reached) << run.output << road.Debug();
    const std::string debug = road.Debug();
    EXPECT_NE(debug.find(kNoPackage), std::string::npos) << debug;
    EXPECT_EQ(debug.find("FW on device is already up to date!"), std::string::npos) << debug;
    EXPECT_NE(debug.find("The request ended with no flow to resume"), std::string::npos) << debug;
    EXPECT_TRUE(road.StepTexts().empty()) << debug;
    EXPECT_EQ(machine.RegistryDword(L"ResumeFailTimes"), std::min(start, 2));
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
    EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), mark);
    EXPECT_TRUE(machine.LogonTaskCommands().empty()) << debug;
    if (start > 2) {
      EXPECT_NE(debug.find("the pending work did not go on past 2 starts: its logon task removed, "
                           "the work kept for its drive\n"),
                std::string::npos)
          << debug;
    }
  }
}

}  // namespace
}  // namespace road_test
