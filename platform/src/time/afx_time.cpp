// CTime over the Windows time conversions, so that local time follows the
// machine's time-zone bias in one place.
#include "afxtime.h"

#include "platform/clock.h"
#include "win/base.h"

namespace {

// This is the FILETIME tick count (100 ns units since 1601-01-01) at 1970-01-01, which is
// 11644473600 seconds.
constexpr LONGLONG kUnixEpochAsFileTime = 116'444'736'000'000'000LL;
constexpr auto kTicksPerSecond = static_cast<LONGLONG>(platform::clock::kTicksPerSecond);

FILETIME FileTimeOf(__time64_t time) {
  // For example, time 0 gives 0x019DB1DED53E8000, split into the low and high DWORDs.
  const auto ticks = static_cast<ULONGLONG>(time * kTicksPerSecond + kUnixEpochAsFileTime);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

__time64_t TimeOf(const FILETIME& fileTime) {
  const auto ticks = static_cast<LONGLONG>((static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) |
                                           fileTime.dwLowDateTime);
  const LONGLONG sinceEpoch = ticks - kUnixEpochAsFileTime;
  // Whole seconds, rounded towards the past.
  return sinceEpoch >= 0 ? sinceEpoch / kTicksPerSecond
                         : -((-sinceEpoch + kTicksPerSecond - 1) / kTicksPerSecond);
}

// Local SYSTEMTIME -> time; 0 when it is no valid time. Keeps the last error.
__time64_t TimeOfLocal(const SYSTEMTIME& localTime) {
  // A failed conversion returns 0, the same value as the epoch itself, and the caller's last error
  // is restored either way.
  const DWORD saved = GetLastError();
  FILETIME local{};
  FILETIME utc{};
  __time64_t time = 0;
  if (SystemTimeToFileTime(&localTime, &local) && LocalFileTimeToFileTime(&local, &utc))
    time = TimeOf(utc);
  SetLastError(saved);
  return time;
}

}  // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int) {
  // Each field must fit the WORD fields of SYSTEMTIME; out-of-range values return without
  // converting. The trailing int argument is not used.
  const auto inWord = [](int value) { return value >= 0 && value <= 0xFFFF; };
  if (!inWord(year) || !inWord(month) || !inWord(day) || !inWord(hour) || !inWord(minute) ||
      !inWord(second))
    return;
  const SYSTEMTIME local{static_cast<WORD>(year),
                         static_cast<WORD>(month),
                         0,
                         static_cast<WORD>(day),
                         static_cast<WORD>(hour),
                         static_cast<WORD>(minute),
                         static_cast<WORD>(second),
                         0};
  // The conversion goes through LocalFileTimeToFileTime, so the local fields become UTC by the
  // machine's bias.
  time_ = TimeOfLocal(local);
}

CTime::CTime(const SYSTEMTIME& localTime, int) {
  SYSTEMTIME wholeSeconds = localTime;
  wholeSeconds.wMilliseconds = 0;
  time_ = TimeOfLocal(wholeSeconds);
}

// The FILETIME is taken as UTC, and no bias is applied.
CTime::CTime(const FILETIME& utcFileTime, int) : time_(TimeOf(utcFileTime)) {}

CTime CTime::GetCurrentTime() {
  const ULONGLONG now = platform::clock::NowUtc();
  // NowUtc gives the machine clock's UTC as one 64-bit FILETIME value, split into its two DWORDs
  // here.
  return CTime(TimeOf(FILETIME{static_cast<DWORD>(now), static_cast<DWORD>(now >> 32)}));
}

BOOL CTime::GetAsSystemTime(SYSTEMTIME& time) const {
  const DWORD saved = GetLastError();
  const FILETIME utc = FileTimeOf(time_);
  FILETIME local{};
  // Because of short-circuiting, a failed local conversion skips FileTimeToSystemTime; the last
  // error is restored either way.
  const BOOL ok = FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &time);
  SetLastError(saved);
  return ok;
}

SYSTEMTIME CTime::Local() const {
  SYSTEMTIME local{};
  GetAsSystemTime(local);
  return local;
}
