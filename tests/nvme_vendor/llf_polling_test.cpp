// An LLF step starts a job on the drive that progresses on the machine
// clock; the host polls the response record (state, percent, 16-bit error)
// with LlfResp until the job has finished.
#include <algorithm>

#include "platform/clock.h"
#include "sim/machine.h"
#include "vendor_rows.h"

namespace vendor_test {
namespace {

using namespace device_test;

constexpr BYTE kFinished = 0;
constexpr BYTE kRunning = 1;
constexpr DWORD kPollMs = 500;
constexpr DWORD kLlfAllMs = 20000;  // how long the drive's full LLF runs

struct Progress {
  BYTE state = 0xFF;
  BYTE percent = 0xFF;
  WORD error = 0xFFFF;
};

class LlfPolling : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Fast enough to keep the test short, slow enough that a job of
    // kLlfAllMs lasts about a second: on a busy host a request can take tens
    // of milliseconds, and the test must still see the job running.
    platform::clock::SetScale(20.0);
    // A job left by another test ends with the power.
    sim::Machine::Current().PowerCycle();
    ASSERT_EQ(device_.OpenController(ControllerOf(kRelabelledKey)), 1);
  }
  void TearDown() override {
    DeviceTest::TearDown();
    sim::Machine::Current().PowerCycle();
  }

  Progress Poll() {
    BYTE record[4] = {};
    Progress progress;
    if (device_.LlfResp(sizeof record, record) == 1)
      progress = {record[0], record[1], static_cast<WORD>(record[2] | record[3] << 8)};
    return progress;
  }
  // Polls every kPollMs of machine time until the job is no longer running
  // or `limitMs` have passed; the percentages seen on the way.
  std::vector<BYTE> PollUntilDone(DWORD limitMs, Progress* last) {
    std::vector<BYTE> seen;
    const DWORD start = GetTickCount();
    for (;;) {
      Sleep(kPollMs);
      *last = Poll();
      seen.push_back(last->percent);
      if (last->state != kRunning || GetTickCount() - start > limitMs) return seen;
    }
  }
};

TEST_F(LlfPolling, JobFinishesWhenItsTimeHasPassedOnTheMachineClock) {
  const DWORD start = GetTickCount();
  ASSERT_EQ(device_.LlfAll(), 1);
  EXPECT_EQ(Poll().state, kRunning);
  Progress last;
  const std::vector<BYTE> seen = PollUntilDone(3 * kLlfAllMs, &last);
  EXPECT_EQ(last.state, kFinished);
  EXPECT_EQ(last.percent, 100);
  EXPECT_EQ(last.error, 0);
  EXPECT_GE(GetTickCount() - start, kLlfAllMs);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen.size(), 2u);  // it was seen in progress
  // The drive takes the next step once the job has ended.
  EXPECT_EQ(device_.LlfOdbt(0), 1);
}

TEST_F(LlfPolling, AStepWhileAJobRunsIsRefusedByTheDrive) {
  ASSERT_EQ(device_.LlfAll(), 1);
  EXPECT_EQ(device_.LlfInit(0, 0), 0);
}

TEST_F(LlfPolling, JobThatNeverEndsStaysBelowAHundredPercent) {
  AddFault({{"kind", "llf_fault"}, {"device", kRelabelledKey}, {"never_finish", true}});
  ASSERT_EQ(device_.LlfAll(), 1);
  Progress last;
  (void)PollUntilDone(3 * kLlfAllMs, &last);
  EXPECT_EQ(last.state, kRunning);
  EXPECT_EQ(last.percent, 99);
}

TEST_F(LlfPolling, FailedJobReportsItsErrorCode) {
  AddFault({{"kind", "llf_fault"}, {"device", kRelabelledKey}, {"error_code", 0x1234}});
  ASSERT_EQ(device_.LlfEraseNand(1), 1);
  Progress last;
  (void)PollUntilDone(30000, &last);
  EXPECT_EQ(last.state, kFinished);
  EXPECT_EQ(last.error, 0x1234);
  EXPECT_LT(last.percent, 100);
}

}  // namespace
}  // namespace vendor_test
