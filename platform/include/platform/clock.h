// The machine's clock. Machine time advances `Scale()` times as fast as real
// (steady) time, so waits of minutes in the program pass in a fraction of a
// second under tests. Two timelines run on it: the wall clock (NowUtc, which
// SetNowUtc may move) and the monotonic time since boot (GetTickCount,
// QueryPerformanceCounter), which a wall-clock change does not move.
// All functions are thread-safe; the machine's settings apply before the first
// use (EnsureMachineLoaded).
#pragma once

#include "platform/api.h"

#include "win/types.h"

namespace platform::clock {

// Machine seconds per real second; > 0 (other values are ignored). The default
// comes from FLASHWRIGHT_CLOCK_SCALE, else 1. Machine time stays continuous.
PLATFORM_API void SetScale(double scale);
[[nodiscard]] PLATFORM_API double Scale();

// Wall clock in FILETIME units (100 ns since 1601-01-01 UTC).
[[nodiscard]] PLATFORM_API ULONGLONG NowUtc();
PLATFORM_API void SetNowUtc(ULONGLONG fileTime);

// Local time = UTC - bias, with the bias in minutes as Windows defines it.
PLATFORM_API void SetTimeZoneBias(LONG minutes);
[[nodiscard]] PLATFORM_API LONG TimeZoneBias();

// Machine milliseconds since boot. Boot is when the clock started, until the
// simulated PC sets it (after a power cycle) with a wall-clock time at or
// before now.
[[nodiscard]] PLATFORM_API ULONGLONG MillisecondsSinceBoot();
PLATFORM_API void SetBootUtc(ULONGLONG fileTime);

// Monotonic machine time in 100 ns units since the clock started.
[[nodiscard]] PLATFORM_API ULONGLONG MonotonicTicks();

// How long a wait of `machineMs` lasts in real milliseconds, rounded up;
// INFINITE stays INFINITE.
[[nodiscard]] PLATFORM_API DWORD ToRealMilliseconds(DWORD machineMs);

// The same in real nanoseconds, for precise waits (capped at about 30 years).
[[nodiscard]] PLATFORM_API LONGLONG ToRealNanoseconds(ULONGLONG machineMs);

// FILETIME units in common spans.
inline constexpr ULONGLONG kTicksPerMillisecond = 10'000;
inline constexpr ULONGLONG kTicksPerSecond = 10'000'000;

}  // namespace platform::clock
