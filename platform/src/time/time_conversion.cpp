// Conversions between FILETIME, SYSTEMTIME and local file times.
#include <limits>

#include "civil_date.h"
#include "platform/clock.h"
#include "win/base.h"
#include "win/time.h"

namespace {

using platform::clock::kTicksPerMillisecond;
using platform::clock::kTicksPerSecond;

// One day in ticks. FileTimeToSystemTime splits a tick count into whole days and the ticks left
// within that day.
constexpr ULONGLONG kTicksPerDay = kTicksPerSecond * 86'400;
// The conversions and ShiftByBias refuse any tick count above this value, so a count with its top
// bit set never reaches the signed arithmetic.
constexpr ULONGLONG kLargestFileTime = static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max());
// Together with 1601 in IsValid, this bounds the years that SystemTimeToFileTime accepts.
constexpr WORD kLastYear = 30827;

// Puts the high 32-bit word above the low one. FromTicks splits the count back the same way.
ULONGLONG ToTicks(const FILETIME& fileTime) {
  return (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

FILETIME FromTicks(ULONGLONG ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The day is checked against the month's own length from DaysInMonth, so 29 February passes only
// in years that function counts as leap years.
bool IsValid(const SYSTEMTIME& t) {
  if (t.wYear < 1601 || t.wYear > kLastYear) return false;
  if (t.wMonth < 1 || t.wMonth > 12) return false;
  if (t.wDay < 1 || t.wDay > platform::civil::DaysInMonth(t.wYear, t.wMonth)) return false;
  return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

// Shifts a file time by the time-zone bias; false when it leaves the range.
bool ShiftByBias(ULONGLONG ticks, LONGLONG biasMinutes, ULONGLONG* shifted) {
  // Bias minutes become ticks here: a bias of -60 gives -3600 * kTicksPerSecond.
  const LONGLONG delta = biasMinutes * 60 * static_cast<LONGLONG>(kTicksPerSecond);
  if (ticks > kLargestFileTime) return false;
  const auto signedTicks = static_cast<LONGLONG>(ticks);
  // Refuses a shift to before tick zero: ticks 5 with delta -10 would give -5.
  if (delta < 0 && signedTicks < -delta) return false;
  // Refuses a sum that would overflow a LONGLONG.
  if (delta > 0 && signedTicks > std::numeric_limits<LONGLONG>::max() - delta) return false;
  *shifted = static_cast<ULONGLONG>(signedTicks + delta);
  return true;
}

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  if (fileTime == nullptr || systemTime == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const ULONGLONG ticks = ToTicks(*fileTime);
  if (ticks > kLargestFileTime) return Fail(ERROR_INVALID_PARAMETER);

  // Whole days since the file-time epoch. Adding kFileTimeEpochDays turns them into the day count
  // that CivilFromDays takes.
  const auto days = static_cast<std::int64_t>(ticks / kTicksPerDay);
  const ULONGLONG inDay = ticks % kTicksPerDay;
  const platform::civil::Date date =
      platform::civil::CivilFromDays(days + platform::civil::kFileTimeEpochDays);
  systemTime->wYear = static_cast<WORD>(date.year);
  systemTime->wMonth = static_cast<WORD>(date.month);
  systemTime->wDay = static_cast<WORD>(date.day);
  systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  // inDay is below one day, so the hour needs no modulo and stays below 24.
  systemTime->wHour = static_cast<WORD>(inDay / (3600 * kTicksPerSecond));
  systemTime->wMinute = static_cast<WORD>(inDay / (60 * kTicksPerSecond) % 60);
  systemTime->wSecond = static_cast<WORD>(inDay / kTicksPerSecond % 60);
  systemTime->wMilliseconds = static_cast<WORD>(inDay / kTicksPerMillisecond % 1000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  if (systemTime == nullptr || fileTime == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  const SYSTEMTIME& t = *systemTime;  // wDayOfWeek is ignored, as on Windows
  if (!IsValid(t)) return Fail(ERROR_INVALID_PARAMETER);
  const std::int64_t days = platform::civil::DaysFromCivil({t.wYear, t.wMonth, t.wDay}) -
                            platform::civil::kFileTimeEpochDays;
  // days is never negative here, because IsValid keeps the year at 1601 or later, so the cast to
  // unsigned keeps its value.
  const ULONGLONG seconds = (static_cast<ULONGLONG>(days) * 24 + t.wHour) * 3600 +
                            static_cast<ULONGLONG>(t.wMinute) * 60 + t.wSecond;
  *fileTime = FromTicks(seconds * kTicksPerSecond + t.wMilliseconds * kTicksPerMillisecond);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
  if (fileTime == nullptr || localFileTime == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  ULONGLONG local = 0;
  // The bias is negated because local time is UTC minus the bias. LocalFileTimeToFileTime adds it
  // back unnegated.
  if (!ShiftByBias(ToTicks(*fileTime), -static_cast<LONGLONG>(platform::clock::TimeZoneBias()),
                   &local))
    return Fail(ERROR_INVALID_PARAMETER);
  *localFileTime = FromTicks(local);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
  if (localFileTime == nullptr || fileTime == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  ULONGLONG utc = 0;
  if (!ShiftByBias(ToTicks(*localFileTime), platform::clock::TimeZoneBias(), &utc))
    return Fail(ERROR_INVALID_PARAMETER);
  *fileTime = FromTicks(utc);
  return TRUE;
}

// Compares the full 64-bit counts, so the high words decide first, and returns -1, 0 or 1.
LONG CompareFileTime(const FILETIME* first, const FILETIME* second) {
  const ULONGLONG a = ToTicks(*first);
  const ULONGLONG b = ToTicks(*second);
  return a < b ? -1 : (a > b ? 1 : 0);
}
