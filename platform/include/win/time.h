// Time on the machine's clock: system and local time, file times, tick counts,
// the performance counter and Sleep. Everything here reads platform::clock, so
// a machine whose clock runs faster than real time shortens the program's waits.
#pragma once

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

void GetSystemTime(LPSYSTEMTIME systemTime);
void GetLocalTime(LPSYSTEMTIME systemTime);
void GetSystemTimeAsFileTime(LPFILETIME fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
LONG CompareFileTime(const FILETIME* first, const FILETIME* second);
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION timeZone);

DWORD GetTickCount();  // wraps after 49.7 machine days, as on Windows
ULONGLONG GetTickCount64();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Sleeps `milliseconds` of machine time; Sleep(0) gives up the time slice.
void Sleep(DWORD milliseconds);

namespace platform {
// Milliseconds of machine time since the clock started: what clock() counts.
[[nodiscard]] std::clock_t MachineClockTicks();
}  // namespace platform

// The C library's clock() counts CPU time in microseconds, while the program
// expects the Windows CRT's clock(): wall time since start at 1000 per second.
// A function-like macro replaces calls only, so `using ::clock;` and
// std::chrono's clocks stay untouched. <ctime> is included above so that its
// own declaration of clock() is read before the macro exists.
#define clock() platform::MachineClockTicks()
#undef CLOCKS_PER_SEC
#define CLOCKS_PER_SEC 1000
