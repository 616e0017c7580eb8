// CTime and CTimeSpan on the machine clock and time zone.
#include <gtest/gtest.h>
#include <windows.h>

#include <afxtime.h>

#include "clock_test_support.h"

namespace {

using clock_test::ClockTest;
using clock_test::kFrozen;

// The FILETIME count of 100 ns ticks since 1601 is the Unix seconds below times 10,000,000 plus
// 116,444,736,000,000,000: 1679413502 × 10^7 + 116444736000000000 = 133238871020000000.
constexpr ULONGLONG kMarch21At154502 = 133238871020000000ULL;  // 2023-03-21 15:45:02 UTC
constexpr __time64_t kMarch21At154502Unix = 1679413502;

TEST_F(ClockTest, CTimeReadsLocalFieldsOfOneInstant) {
  struct Case {
    LONG bias;
    int localDay, localHour;
  };
  // Each case is a bias in minutes and the local day and hour it gives, with local = UTC − bias:
  // −480 turns 15:45 into 23:45, 300 into 10:45, and −540 into 00:45 of the 22nd.
  for (const Case c : {Case{0, 21, 15}, Case{-480, 21, 23}, Case{300, 21, 10}, Case{-540, 22, 0}}) {
    SCOPED_TRACE(c.bias);
    platform::clock::SetTimeZoneBias(c.bias);
    const CTime fromLocal(2023, 3, c.localDay, c.localHour, 45, 2);
    EXPECT_EQ(fromLocal.GetTime(), kMarch21At154502Unix);

    // Splits the 64-bit UTC count into the low and high DWORDs that FILETIME holds.
    const CTime fromUtc(
        FILETIME{static_cast<DWORD>(kMarch21At154502), static_cast<DWORD>(kMarch21At154502 >> 32)});
    EXPECT_EQ(fromUtc, fromLocal);
    EXPECT_EQ(fromUtc.GetYear(), 2023);
    EXPECT_EQ(fromUtc.GetMonth(), 3);
    EXPECT_EQ(fromUtc.GetDay(), c.localDay);
    EXPECT_EQ(fromUtc.GetHour(), c.localHour);
    EXPECT_EQ(fromUtc.GetMinute(), 45);
    EXPECT_EQ(fromUtc.GetSecond(), 2);
    EXPECT_EQ(fromUtc.GetDayOfWeek(), c.localDay == 21 ? 3 : 4);  // 1 = Sunday; the 21st a Tuesday
  }
}

TEST_F(ClockTest, CTimeCurrentTimeFollowsTheMachineClock) {
  platform::clock::SetScale(kFrozen);
  platform::clock::SetNowUtc(kMarch21At154502 + 5'000'000);  // and half a second
  // GetTime keeps whole seconds, so the extra half second is dropped and the frozen clock still
  // reads the same second.
  EXPECT_EQ(CTime::GetCurrentTime().GetTime(), kMarch21At154502Unix);

  // GetLocalTime applies the current bias to the frozen clock, and CTime(SYSTEMTIME) reads the
  // fields back as local time, so the instant comes back unchanged.
  SYSTEMTIME local{};
  GetLocalTime(&local);
  EXPECT_EQ(CTime(local).GetTime(), kMarch21At154502Unix);  // milliseconds dropped
}

TEST(CTimeSpan, DifferencesSplitIntoFields) {
  const CTime start(kMarch21At154502Unix);
  // CTimeSpan(1, 2, 3, 4) is 86400 + 7200 + 180 + 4 = 93784 seconds; the totals truncate, giving
  // 1563 minutes and 26 hours.
  const CTime end = start + CTimeSpan(1, 2, 3, 4);
  const CTimeSpan span = end - start;
  EXPECT_EQ(span.GetDays(), 1);
  EXPECT_EQ(span.GetHours(), 2);
  EXPECT_EQ(span.GetMinutes(), 3);
  EXPECT_EQ(span.GetSeconds(), 4);
  EXPECT_EQ(span.GetTotalSeconds(), 93784);
  EXPECT_EQ(span.GetTotalMinutes(), 1563);
  EXPECT_EQ(span.GetTotalHours(), 26);
  EXPECT_LT(start, end);
  EXPECT_EQ(end - CTimeSpan(93784), start);
}

TEST(CTime, ZeroAndInvalidFields) {
  CTime time(kMarch21At154502Unix);
  time = 0;  // how the program clears a time
  EXPECT_EQ(time.GetTime(), 0);
  // Out-of-range fields (30 February, hour 24, year −1) each give the zero time instead of being
  // rolled into another date.
  EXPECT_EQ(CTime(2023, 2, 30, 0, 0, 0).GetTime(), 0);
  EXPECT_EQ(CTime(2023, 3, 21, 24, 0, 0).GetTime(), 0);
  EXPECT_EQ(CTime(-1, 3, 21, 0, 0, 0).GetTime(), 0);
  SYSTEMTIME out{};
  // −20,000,000,000 s lies below −11,644,473,600, the Unix second count of the start of 1601.
  EXPECT_FALSE(CTime(-20'000'000'000LL).GetAsSystemTime(out));  // before 1601
}

}  // namespace
