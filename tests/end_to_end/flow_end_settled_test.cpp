// The end of a flow that stopped for power cycles: the pass text tells the
// person to power off, so by the time it shows, the program has left
// nothing for the next logon. A power cut the moment it shows must not start
// the flow again on the finished drive (with its question before it
// destroys the drive's data); nor may one at a failure's text start the
// failed stage again unasked.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "flow_fixture.h"

namespace road_test {
namespace {

struct EndRow {
  std::string name;
  nlohmann::json fault;  // an LLF fault of the last stage, or null
  std::string lastStep;  // how the stage's last step begins
  std::string told;      // the text that ends the flow
  long long state;       // what the registry keeps after it
  friend void PrintTo(const EndRow& row, std::ostream* out) { *out << row.name; }
};

class FlowEnd : public ::testing::TestWithParam<EndRow> {};

TEST_P(FlowEnd, APowerCutAtItsTextLeavesNothingForTheNextLogon) {
  const EndRow& row = GetParam();
  // A drive in its ROM code: the SPI stage stops for its power cycle, and
  // the logon's task starts the LLF stage, the flow's last.
  FlowRoad road({WithQc1100Nvme({.spiCode = false}), Qc1100NvmePackage({"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 4) << road.Debug();
  ASSERT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  if (!row.fault.is_null()) {
    ASSERT_TRUE(machine.Edit([&row](nlohmann::json& m) { m["faults"].push_back(row.fault); }));
  }

  // The last stage, its power cut as soon as the text shows.
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const ToolEnd last = Logon(machine, DebugGains(machine, row.told));
  ASSERT_TRUE(last.reached) << road.Debug();
  const std::vector<std::string> steps = road.StepTexts();
  ASSERT_FALSE(steps.empty()) << road.Debug();
  EXPECT_EQ(steps.back().rfind(row.lastStep, 0), 0u) << steps.back();
  const std::string debug = road.Debug();
  const std::size_t told = debug.find(row.told);
  EXPECT_NE(debug.rfind(TaskDeletedOutput(), told), std::string::npos) << debug;
  if (row.state == 0) {
    ExpectSettledBefore(debug, row.told);
    ExpectTaskGoneBeforeTheState(road.Records());
  }
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.state);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());

  // The next logon starts nothing: no program, no question, no request.
  const ToolEnd next = road.PowerCycleAndLogon();
  EXPECT_EQ(next.exitCode, 0) << next.output;
  EXPECT_TRUE(road.Commands().empty()) << road.Debug();
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_TRUE(road.StepTexts().empty()) << road.Debug();
  EXPECT_TRUE(road.Requests().empty()) << ::testing::PrintToString(road.Requests());
}

// The pass clears the state as well; a failure keeps the state it failed
// in, but no task starts it again.
INSTANTIATE_TEST_SUITE_P(Ends, FlowEnd,
                         ::testing::Values(EndRow{"Pass", nullptr, "-- Step 04 -- Do LLF  -> Pass",
                                                  kFlowPassLabel, 0},
                                           EndRow{"LlfFails",
                                                  {{"kind", "llf_fault"}, {"error_code", "0x0900"}},
                                                  "-- Step 03 -- Llf Init -> Fail",
                                                  "Label 1004: \"Device operation fail\"",
                                                  4}),
                         RowName());

}  // namespace
}  // namespace road_test
