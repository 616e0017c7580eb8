// FILETIME <-> SYSTEMTIME, local file times and the time-zone bias.
#include <gtest/gtest.h>
#include <windows.h>

#include "clock_test_support.h"

namespace {

using clock_test::ClockTest;
using clock_test::kFrozen;

constexpr ULONGLONG kMarch21At154502 = 133238871020000000ULL;  // 2023-03-21 15:45:02 UTC
constexpr ULONGLONG kTicksPerMinute = 60 * platform::clock::kTicksPerSecond;

FILETIME AsFileTime(ULONGLONG value) {
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

ULONGLONG ValueOf(const FILETIME& fileTime) {
  return (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

struct KnownDate {
  ULONGLONG fileTime;
  SYSTEMTIME time;  // year, month, day of week, day, hour, minute, second, ms
};

// Values computed independently from the proleptic Gregorian calendar.
const KnownDate kKnownDates[] = {
    {0, {1601, 1, 1, 1, 0, 0, 0, 0}},                            // a Monday
    {kMarch21At154502, {2023, 3, 2, 21, 15, 45, 2, 0}},          // a Tuesday
    {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},        // the Unix epoch
    {125963423999990000ULL, {2000, 2, 2, 29, 23, 59, 59, 999}},  // leap day of a 400-year
    {94405824000000000ULL, {1900, 3, 4, 1, 0, 0, 0, 0}},         // 1900 had no Feb 29
    {2650467743999990000ULL, {9999, 12, 5, 31, 23, 59, 59, 999}},
};

TEST(FileTimeConversion, KnownDatesConvertBothWays) {
  for (const KnownDate& known : kKnownDates) {
    SCOPED_TRACE(known.fileTime);
    const FILETIME fileTime = AsFileTime(known.fileTime);
    SYSTEMTIME converted{};
    SetLastError(0xDEADBEEF);
    ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &converted));
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
    EXPECT_EQ(converted.wYear, known.time.wYear);
    EXPECT_EQ(converted.wMonth, known.time.wMonth);
    EXPECT_EQ(converted.wDayOfWeek, known.time.wDayOfWeek);
    EXPECT_EQ(converted.wDay, known.time.wDay);
    EXPECT_EQ(converted.wHour, known.time.wHour);
    EXPECT_EQ(converted.wMinute, known.time.wMinute);
    EXPECT_EQ(converted.wSecond, known.time.wSecond);
    EXPECT_EQ(converted.wMilliseconds, known.time.wMilliseconds);

    FILETIME back{};
    ASSERT_TRUE(SystemTimeToFileTime(&known.time, &back));
    EXPECT_EQ(ValueOf(back), known.fileTime);
  }
}

TEST(FileTimeConversion, LastRepresentableYearRoundTrips) {
  const SYSTEMTIME last{30827, 12, 0, 31, 23, 59, 59, 999};
  FILETIME fileTime{};
  ASSERT_TRUE(SystemTimeToFileTime(&last, &fileTime));
  SYSTEMTIME back{};
  ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &back));
  EXPECT_EQ(back.wYear, 30827);
  EXPECT_EQ(back.wMonth, 12);
  EXPECT_EQ(back.wDay, 31);
  EXPECT_EQ(back.wMilliseconds, 999);
}

TEST(FileTimeConversion, SubMillisecondTicksAreDropped) {
  const FILETIME fileTime = AsFileTime(kMarch21At154502 + 9'999);
  SYSTEMTIME converted{};
  ASSERT_TRUE(FileTimeToSystemTime(&fileTime, &converted));
  EXPECT_EQ(converted.wSecond, 2);
  EXPECT_EQ(converted.wMilliseconds, 0);
}

TEST(FileTimeConversion, FileTimeWithTheTopBitSetIsRefused) {
  const FILETIME fileTime = AsFileTime(0x8000000000000000ULL);
  SYSTEMTIME converted{};
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(FileTimeToSystemTime(&fileTime, &converted));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FileTimeConversion, InvalidSystemTimesAreRefused) {
  const SYSTEMTIME invalid[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {30828, 1, 0, 1, 0, 0, 0, 0},  {2023, 0, 0, 1, 0, 0, 0, 0},
      {2023, 13, 0, 1, 0, 0, 0, 0},  {2023, 3, 0, 0, 0, 0, 0, 0},   {2023, 4, 0, 31, 0, 0, 0, 0},
      {1900, 2, 0, 29, 0, 0, 0, 0},  {2024, 2, 0, 30, 0, 0, 0, 0},  {2023, 3, 0, 21, 24, 0, 0, 0},
      {2023, 3, 0, 21, 0, 60, 0, 0}, {2023, 3, 0, 21, 0, 0, 60, 0}, {2023, 3, 0, 21, 0, 0, 0, 1000},
  };
  for (const SYSTEMTIME& t : invalid) {
    SCOPED_TRACE(testing::Message()
                 << t.wYear << "-" << t.wMonth << "-" << t.wDay << " " << t.wHour << ":"
                 << t.wMinute << ":" << t.wSecond << "." << t.wMilliseconds);
    FILETIME fileTime{0x11111111, 0x22222222};
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &fileTime));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(fileTime.dwLowDateTime, 0x11111111u);  // untouched
  }
}

TEST(FileTimeConversion, DayOfWeekIsIgnoredOnInput) {
  const SYSTEMTIME tuesdayCalledSaturday{2023, 3, 6, 21, 15, 45, 2, 0};
  FILETIME fileTime{};
  ASSERT_TRUE(SystemTimeToFileTime(&tuesdayCalledSaturday, &fileTime));
  EXPECT_EQ(ValueOf(fileTime), kMarch21At154502);
}

TEST(FileTimeConversion, CompareFileTimeOrders) {
  const FILETIME early = AsFileTime(0x00000001FFFFFFFFULL);
  const FILETIME late = AsFileTime(0x0000000200000000ULL);  // differs in the high part only
  EXPECT_EQ(CompareFileTime(&early, &late), -1);
  EXPECT_EQ(CompareFileTime(&late, &early), 1);
  EXPECT_EQ(CompareFileTime(&late, &late), 0);
}

struct BiasCase {
  LONG bias;
  WORD localHour;
  WORD localDay;
};

TEST_F(ClockTest, TimeZoneBiasShiftsLocalTime) {
  platform::clock::SetScale(kFrozen);
  platform::clock::SetNowUtc(kMarch21At154502);
  // Bias as Windows defines it: local = UTC - bias.
  const BiasCase cases[] = {{0, 15, 21}, {-480, 23, 21}, {-540, 0, 22}, {300, 10, 21}};
  for (const BiasCase& c : cases) {
    SCOPED_TRACE(c.bias);
    platform::clock::SetTimeZoneBias(c.bias);

    const FILETIME utc = AsFileTime(kMarch21At154502);
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(
        static_cast<LONGLONG>(ValueOf(local)),
        static_cast<LONGLONG>(kMarch21At154502) - c.bias * static_cast<LONGLONG>(kTicksPerMinute));
    FILETIME back{};
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(ValueOf(back), kMarch21At154502);

    SYSTEMTIME st{};
    GetLocalTime(&st);
    EXPECT_EQ(st.wHour, c.localHour);
    EXPECT_EQ(st.wDay, c.localDay);
    EXPECT_EQ(st.wMinute, 45);
    EXPECT_EQ(st.wSecond, 2);

    TIME_ZONE_INFORMATION zone{};
    EXPECT_EQ(GetTimeZoneInformation(&zone), TIME_ZONE_ID_UNKNOWN);
    EXPECT_EQ(zone.Bias, c.bias);
  }
}

TEST_F(ClockTest, LocalFileTimeBefore1601IsRefused) {
  platform::clock::SetTimeZoneBias(60);  // local is one hour behind UTC
  const FILETIME utc = AsFileTime(0);
  FILETIME local{};
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  platform::clock::SetTimeZoneBias(-60);
  FILETIME back{};
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(LocalFileTimeToFileTime(&utc, &back));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
