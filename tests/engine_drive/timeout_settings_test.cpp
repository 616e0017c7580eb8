// The LLF time-outs of the package's configuration, through the flow that
// waits by them (a QC1100 NVMe drive resumed after its SPI phase): a time-out
// past what the waits can carry is bounded, never turned into no wait at
// all, and a negative one is none; the polls run on the machine's clock.
#include <algorithm>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "fast_clock.h"
#include "flash_test_support.h"
#include "flow_fixture.h"
#include "sim/faults.h"

namespace drive_test {
namespace {

struct TimeoutRow {
  const char* name;
  const char* initTimeout;  // LLF_INIT_TIMEOUT
  const char* llfTimeout;   // LLF_ALL_TIMEOUT
  bool neverFinishes;       // the LLF init job never ends
  const char* text;         // the flow's result
  int initReads;            // response reads between the LLF init and the next command; -1: some
};

class TimeoutSettings : public FlowTest, public ::testing::WithParamInterface<TimeoutRow> {};

TEST_P(TimeoutSettings, BoundTheWaitsOfTheFlow) {
  const TimeoutRow& row = GetParam();
  // Rounds and jobs that run out are counted here, never timed from above.
  const test_support::FastClock fast(1000.0);
  const KeptSettings kept(kFlowDrive);
  ASSERT_TRUE(ControllerOf(kFlowDrive).WriteMemory(kSettingsSector + 0x1E0, WordBytes(0x18A25)));
  SetBoot(kFlowDrive, true, false);
  LoadConfig({"[TEST_PARAMETER]", "DL_MODE=1", "LLF_INIT_WAIT_TIME=1",
              std::string("LLF_INIT_TIMEOUT=") + row.initTimeout,
              std::string("LLF_ALL_TIMEOUT=") + row.llfTimeout, "REBOOT_TIMEOUT=10", "[FW_SECTION]",
              "0x000_1_SmartInfo=1"});
  MPTestOperationQC1100Nvme& flow = BindFlow(kFlowDrive);
  if (row.neverFinishes) AddFault({{"kind", "llf_fault"}, {"never_finish", true}});
  const BOOL passed = flow.StartOperationWithoutBridge(DEVICE_STATE_SPI_DONE);
  EXPECT_EQ(platform::ToUtf8(flow.m_szMessage), row.text);
  EXPECT_EQ(passed, std::string(row.text).ends_with("Pass") ? 1 : 0);
  (void)TakePosts();

  // The LLF init's polls: each a poll interval after the one before, the
  // first after the init wait and an interval.
  const std::vector<VendorCommand> commands = VendorCommands();
  const auto init = std::find_if(commands.begin(), commands.end(),
                                 [](const VendorCommand& c) { return IsControl(c, 0x47); });
  ASSERT_NE(init, commands.end());
  const auto next = std::find_if(init + 1, commands.end(),
                                 [](const VendorCommand& c) { return !IsLlfResponseRead(c); });
  std::vector<ULONGLONG> reads;
  for (auto at = init + 1; at != next; ++at) reads.push_back(at->ms);
  if (row.initReads < 0) {
    EXPECT_FALSE(reads.empty());
  } else {
    EXPECT_EQ(reads.size(), static_cast<std::size_t>(row.initReads));
  }
  if (!reads.empty()) {
    EXPECT_GE(reads.front() - init->ms, 3000u);
  }
  for (std::size_t i = 1; i < reads.size(); ++i) EXPECT_GE(reads[i] - reads[i - 1], 2000u);
  sim::Machine::Current().GetFaults().Clear();
  Sleep(30000);  // a job the fault held runs out
  SetBoot(kFlowDrive, true, false);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, TimeoutSettings,
    ::testing::Values(
        TimeoutRow{"Normal", "60", "200", false, "-- Step 04 -- Do LLF  -> Pass", -1},
        // 3,000,000 s in milliseconds does not fit an int: bounded, the flow
        // waits as long as the drive needs.
        TimeoutRow{"HugeInitTimeout", "3000000", "200", false, "-- Step 04 -- Do LLF  -> Pass", -1},
        TimeoutRow{"HugeLlfTimeout", "60", "3000000", false, "-- Step 04 -- Do LLF  -> Pass", -1},
        // Past 32 bits, and past any integer: bounded too, never no wait.
        TimeoutRow{"LlfTimeoutOf2To31", "60", "2147483648", false, "-- Step 04 -- Do LLF  -> Pass",
                   -1},
        TimeoutRow{"LlfTimeoutOf20Digits", "60", "99999999999999999999", false,
                   "-- Step 04 -- Do LLF  -> Pass", -1},
        TimeoutRow{"InitTimeoutOf2To32", "4294967296", "200", false,
                   "-- Step 04 -- Do LLF  -> Pass", -1},
        // A time-out the drive outlasts: the polls of 6 s, 2 s apart.
        TimeoutRow{"InitTimesOut", "6", "200", true, "-- Step 03 -- Llf Init -> Timeout", 3},
        // A negative time-out is none: no poll after the init wait.
        TimeoutRow{"NegativeInitTimeout", "-5", "200", true, "-- Step 03 -- Llf Init -> Timeout",
                   0}),
    [](const ::testing::TestParamInfo<TimeoutRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace drive_test
