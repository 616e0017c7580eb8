// The Windows clock functions over the machine clock.
#include <sys/prctl.h>

#include <chrono>
#include <cwchar>
#include <thread>

#include "platform/clock.h"
#include "win/base.h"
#include "win/time.h"

namespace {

// How late the kernel may wake a sleeping thread: a sleep costs at least
// this much real time however short it is asked to be. Read once a thread.
LONGLONG TimerSlackNanoseconds() {
  thread_local const LONGLONG slack = [] {
    const int value = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    return value < 0 ? LONGLONG{50'000} : LONGLONG{value};
  }();
  return slack;
}

FILETIME AsFileTime(ULONGLONG ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

void GetSystemTimeAsFileTime(LPFILETIME fileTime) {
  *fileTime = AsFileTime(platform::clock::NowUtc());
}

void GetSystemTime(LPSYSTEMTIME systemTime) {
  const FILETIME now = AsFileTime(platform::clock::NowUtc());
  const DWORD saved = GetLastError();
  FileTimeToSystemTime(&now, systemTime);
  SetLastError(saved);
}

void GetLocalTime(LPSYSTEMTIME systemTime) {
  const FILETIME now = AsFileTime(platform::clock::NowUtc());
  const DWORD saved = GetLastError();
  FILETIME local{};
  if (FileTimeToLocalFileTime(&now, &local)) FileTimeToSystemTime(&local, systemTime);
  SetLastError(saved);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION timeZone) {
  if (timeZone == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  // The machine has a fixed bias and no daylight saving time.
  *timeZone = TIME_ZONE_INFORMATION{};
  timeZone->Bias = platform::clock::TimeZoneBias();
  std::wcsncpy(timeZone->StandardName, L"Machine Standard Time",
               std::size(timeZone->StandardName) - 1);
  std::wcsncpy(timeZone->DaylightName, L"Machine Daylight Time",
               std::size(timeZone->DaylightName) - 1);
  return TIME_ZONE_ID_UNKNOWN;
}

DWORD GetTickCount() { return static_cast<DWORD>(platform::clock::MillisecondsSinceBoot()); }

ULONGLONG GetTickCount64() { return platform::clock::MillisecondsSinceBoot(); }

// The counter runs at 10 MHz on the monotonic machine time.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = static_cast<LONGLONG>(platform::clock::MonotonicTicks());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = static_cast<LONGLONG>(platform::clock::kTicksPerSecond);
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  const std::chrono::nanoseconds wait(platform::clock::ToRealNanoseconds(milliseconds));
  if (wait.count() >= TimerSlackNanoseconds()) {
    std::this_thread::sleep_for(wait);
    return;
  }
  // On a fast machine clock the real wait is shorter than a timer's
  // wake-up: it passes on the steady clock, without entering the kernel.
  const auto end = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < end) {
  }
}
