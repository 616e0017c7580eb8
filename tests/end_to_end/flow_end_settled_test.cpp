// The end of a flow that stopped for power cycles: the pass text tells the
// person to power off, so by the time it shows, the program has left
// nothing for the next logon. A power cut the moment it shows must not start
// the flow again on the finished drive (with its question before it
// destroys the drive's data).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow_fixture.h"

namespace road_test {
namespace {

TEST(FlowEnd, APowerCutAtThePassTextLeavesNothingForTheNextLogon) {
  // A drive in its ROM code: the SPI stage stops for its power cycle, and
  // the logon's task starts the LLF stage, the flow's last.
  FlowRoad road({WithQc1100Nvme({.spiCode = false}), Qc1100NvmePackage({"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 4) << road.Debug();
  ASSERT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});

  // The last stage, its power cut as soon as the pass text shows.
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const ToolEnd last = Logon(machine, DebugGains(machine, kFlowPassLabel));
  ASSERT_TRUE(last.reached) << road.Debug();
  const std::vector<std::string> steps = road.StepTexts();
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back(), "-- Step 04 -- Do LLF  -> Pass");
  ExpectSettledBefore(road.Debug(), kFlowPassLabel);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  // The next logon starts nothing: no program, no question, no request.
  road.Mark();
  const ToolEnd next = Logon(machine);
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_TRUE(road.Commands().empty()) << road.Debug();
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_TRUE(road.StepTexts().empty()) << road.Debug();
  EXPECT_TRUE(road.Requests().empty()) << ::testing::PrintToString(road.Requests());
}

}  // namespace
}  // namespace road_test
