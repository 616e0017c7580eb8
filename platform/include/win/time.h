// Time on the machine's clock: system and local time, file times, tick counts,
// the performance counter and Sleep. Everything here reads platform::clock, so
// a machine whose clock runs faster than real time shortens the program's waits.
#pragma once

#include "platform/api.h"

#include <ctime>  // before the clock() macro below, see there

#include "win/types.h"

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;  // 0 = Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16);

typedef struct _TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes; local time = UTC - Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
} TIME_ZONE_INFORMATION, *PTIME_ZONE_INFORMATION, *LPTIME_ZONE_INFORMATION;

#define TIME_ZONE_ID_INVALID 0xFFFFFFFFUL
#define TIME_ZONE_ID_UNKNOWN 0UL
#define TIME_ZONE_ID_STANDARD 1UL
#define TIME_ZONE_ID_DAYLIGHT 2UL

PLATFORM_API void GetSystemTime(LPSYSTEMTIME systemTime);
PLATFORM_API void GetLocalTime(LPSYSTEMTIME systemTime);
PLATFORM_API void GetSystemTimeAsFileTime(LPFILETIME fileTime);
PLATFORM_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
PLATFORM_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
PLATFORM_API BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
PLATFORM_API BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
PLATFORM_API LONG CompareFileTime(const FILETIME* first, const FILETIME* second);
PLATFORM_API DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION timeZone);

PLATFORM_API DWORD GetTickCount();  // wraps after 49.7 machine days, as on Windows
PLATFORM_API ULONGLONG GetTickCount64();
PLATFORM_API BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
PLATFORM_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Sleeps `milliseconds` of machine time; Sleep(0) gives up the time slice.
PLATFORM_API void Sleep(DWORD milliseconds);

namespace platform {
// Milliseconds of machine time since the clock started: what clock() counts.
[[nodiscard]] PLATFORM_API std::clock_t MachineClockTicks();
}  // namespace platform

// The C library's clock() counts CPU time in microseconds, while the program
// expects the Windows CRT's clock(): wall time since start at 1000 per second.
// A function-like macro replaces calls only, so `using ::clock;` and
// std::chrono's clocks stay untouched. <ctime> is included above so that its
// own declaration of clock() is read before the macro exists.
#define clock() platform::MachineClockTicks()
#undef CLOCKS_PER_SEC
#define CLOCKS_PER_SEC 1000
