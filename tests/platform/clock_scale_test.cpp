// The machine clock: scaling, continuity, wall clock vs. time since boot.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "clock_test_support.h"

namespace {

using clock_test::ClockTest;
using clock_test::kFrozen;
using platform::clock::kTicksPerMillisecond;
using platform::clock::kTicksPerSecond;

constexpr ULONGLONG kMarch21At154502 = 133238871020000000ULL;  // 2023-03-21 15:45:02 UTC

TEST_F(ClockTest, ScaledSleepOfAMinuteAdvancesMachineTimeByAMinute) {
  platform::clock::SetScale(1000);
  const ULONGLONG utcBefore = platform::clock::NowUtc();
  const ULONGLONG ticks64Before = GetTickCount64();
  const DWORD ticksBefore = GetTickCount();
  const auto realBefore = std::chrono::steady_clock::now();

  Sleep(60'000);

  const auto real = std::chrono::steady_clock::now() - realBefore;
  EXPECT_GE(platform::clock::NowUtc() - utcBefore, 60 * kTicksPerSecond);
  EXPECT_GE(GetTickCount64() - ticks64Before, 60'000u);
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - ticksBefore), 60'000u);
  // Far below the real minute even on a loaded machine.
  EXPECT_LT(real, std::chrono::seconds(20));
}

TEST_F(ClockTest, ChangingTheScaleKeepsMachineTimeContinuous) {
  platform::clock::SetScale(1);
  // Let real time pass, so that re-reading it at another scale from the
  // wrong anchor would jump visibly.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const ULONGLONG before = platform::clock::MonotonicTicks();
  platform::clock::SetScale(kFrozen);
  const ULONGLONG after = platform::clock::MonotonicTicks();
  EXPECT_GE(after, before);
  EXPECT_LT(after - before, 20 * kTicksPerMillisecond);

  platform::clock::SetScale(1000);
  const ULONGLONG faster = platform::clock::MonotonicTicks();
  EXPECT_GE(faster, after);
  // 50 real ms of slack at scale 1000 (the machine keeps the new base as the
  // scale changes); a wrong anchor would jump by 200 s.
  EXPECT_LT(faster - after, 50 * kTicksPerSecond);
}

TEST_F(ClockTest, InvalidScalesAreIgnored) {
  platform::clock::SetScale(250);
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    platform::clock::SetScale(bad);
    EXPECT_EQ(platform::clock::Scale(), 250);
  }
}

TEST_F(ClockTest, SetNowUtcMovesTheWallClockButNotTheTimeSinceBoot) {
  platform::clock::SetScale(kFrozen);
  const ULONGLONG ticksBefore = GetTickCount64();
  platform::clock::SetNowUtc(kMarch21At154502);

  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const ULONGLONG utc = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  EXPECT_GE(utc, kMarch21At154502);
  EXPECT_LT(utc, kMarch21At154502 + kTicksPerMillisecond);

  SYSTEMTIME st{};
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2023);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 21);
  EXPECT_EQ(st.wHour, 15);
  EXPECT_EQ(st.wMinute, 45);
  EXPECT_EQ(st.wSecond, 2);
  EXPECT_EQ(GetTickCount64(), ticksBefore);
}

TEST_F(ClockTest, BootTimeSetsTheTickCount) {
  platform::clock::SetScale(kFrozen);
  const ULONGLONG now = platform::clock::NowUtc();

  platform::clock::SetBootUtc(now - 3600 * kTicksPerSecond);
  EXPECT_EQ(GetTickCount64(), 3'600'000u);
  EXPECT_EQ(platform::clock::MillisecondsSinceBoot(), 3'600'000u);

  // Fifty days of uptime: the 32-bit count has wrapped, the 64-bit one not.
  const ULONGLONG fiftyDaysMs = 50ULL * 86'400'000ULL;
  platform::clock::SetBootUtc(now - fiftyDaysMs * kTicksPerMillisecond);
  EXPECT_EQ(GetTickCount64(), fiftyDaysMs);
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(fiftyDaysMs));

  // A boot time in the future counts as booted just now.
  platform::clock::SetBootUtc(now + 3600 * kTicksPerSecond);
  EXPECT_EQ(GetTickCount64(), 0u);
}

TEST_F(ClockTest, PerformanceCounterAndClockRunOnMachineTime) {
  LARGE_INTEGER frequency{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 10'000'000);
  EXPECT_EQ(CLOCKS_PER_SEC, 1000);

  platform::clock::SetScale(1000);
  LARGE_INTEGER counterBefore{};
  ASSERT_TRUE(QueryPerformanceCounter(&counterBefore));
  const std::clock_t clockBefore = clock();
  Sleep(5'000);
  LARGE_INTEGER counterAfter{};
  ASSERT_TRUE(QueryPerformanceCounter(&counterAfter));
  EXPECT_GE(counterAfter.QuadPart - counterBefore.QuadPart, 5 * frequency.QuadPart);
  EXPECT_GE(clock() - clockBefore, 5 * CLOCKS_PER_SEC);
}

struct RealWaitCase {
  double scale;
  DWORD machineMs;
  DWORD realMs;
};

TEST_F(ClockTest, MachineWaitsLastScaledRealTime) {
  const RealWaitCase cases[] = {
      {1000, 60'000, 60},
      {1000, 1, 1},  // rounded up, never 0 for a real wait
      {1000, 0, 0},
      {1, 1234, 1234},
      {0.5, 1000, 2000},
      {1000, INFINITE, INFINITE},
      {0.5, 0xFFFF0000u, INFINITE - 1},  // longer than INFINITE, yet finite
  };
  for (const RealWaitCase& c : cases) {
    platform::clock::SetScale(c.scale);
    EXPECT_EQ(platform::clock::ToRealMilliseconds(c.machineMs), c.realMs)
        << "scale " << c.scale << ", " << c.machineMs << " ms";
  }
}

}  // namespace
