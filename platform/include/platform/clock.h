// The machine's clock. Machine time advances `Scale()` times as fast as real
// (steady) time, so waits of minutes in the program pass in a fraction of a
// second under tests. Two timelines run on it: the wall clock (NowUtc, which
// SetNowUtc may move) and the monotonic time since boot (GetTickCount,
// QueryPerformanceCounter), which a wall-clock change does not move.
// The clock is the machine's, not the process's: it runs from the base the
// machine folder keeps (platform/machine/clock_base.h), and a new scale or
// wall-clock time goes back to the machine, so every process of a machine
// reads one time that never runs backwards from one process to the next.
// All functions are thread-safe; the machine's settings apply before the first
// use (EnsureMachineLoaded).
#pragma once

#include "platform/api.h"

#include <optional>

#include "platform/machine/clock_base.h"
#include "win/types.h"

namespace platform::clock {

// The scales the clock takes (machine seconds per real second), from the
// machine, FLASHWRIGHT_CLOCK_SCALE or SetScale. Faster, one real nanosecond
// (the steady clock's step) would skip whole machine seconds and the
// machine's 64-bit time would overflow within a quarter of an hour; the
// slowest, a machine second in 11.6 real days, is a clock that stands still
// (for tests), and a slower one would only read the same.
inline constexpr double kMinScale = 1e-6;
inline constexpr double kMaxScale = 1e9;
// Whether the clock takes `scale`.
[[nodiscard]] constexpr bool IsScale(double scale) {
  return scale >= kMinScale && scale <= kMaxScale;  // false for NaN
}

// Runs the clock from the machine's base: at load, and after the machine
// moved it (a power cycle). At the `scale` setting when given (the
// environment's FLASHWRIGHT_CLOCK_SCALE overrides it for a run), else the
// base's; a scale other than the base's re-anchors the base, and the machine
// keeps the new one. A base without a host time starts the machine's clock
// now, at the host's wall-clock time.
PLATFORM_API void Adopt(const machine::ClockBase& base, std::optional<double> scale = {});
// The base the clock runs from, anchored now.
[[nodiscard]] PLATFORM_API machine::ClockBase Base();
// The machine time (100 ns units) a base gives now.
[[nodiscard]] PLATFORM_API LONGLONG MachineTimeOf(const machine::ClockBase& base);

// Machine seconds per real second; a value IsScale refuses is ignored. The
// default comes from FLASHWRIGHT_CLOCK_SCALE, else 1. Machine time stays
// continuous.
PLATFORM_API void SetScale(double scale);
[[nodiscard]] PLATFORM_API double Scale();

// Wall clock in FILETIME units (100 ns since 1601-01-01 UTC).
[[nodiscard]] PLATFORM_API ULONGLONG NowUtc();
PLATFORM_API void SetNowUtc(ULONGLONG fileTime);

// Local time = UTC - bias, with the bias in minutes as Windows defines it.
PLATFORM_API void SetTimeZoneBias(LONG minutes);
[[nodiscard]] PLATFORM_API LONG TimeZoneBias();

// Machine milliseconds since the machine's last power-on (the base's boot).
// SetBootUtc moves this process's boot time alone, to a wall-clock time at
// or before now.
[[nodiscard]] PLATFORM_API ULONGLONG MillisecondsSinceBoot();
PLATFORM_API void SetBootUtc(ULONGLONG fileTime);

// Monotonic machine time in 100 ns units since the machine's clock started.
[[nodiscard]] PLATFORM_API ULONGLONG MonotonicTicks();
// Machine milliseconds since this process started (the C library's clock()).
[[nodiscard]] PLATFORM_API ULONGLONG ProcessMilliseconds();

// How long a wait of `machineMs` lasts in real milliseconds, rounded up;
// INFINITE stays INFINITE.
[[nodiscard]] PLATFORM_API DWORD ToRealMilliseconds(DWORD machineMs);

// The same in real nanoseconds, for precise waits (capped at about 30 years).
[[nodiscard]] PLATFORM_API LONGLONG ToRealNanoseconds(ULONGLONG machineMs);

// FILETIME units in common spans.
inline constexpr ULONGLONG kTicksPerMillisecond = 10'000;
inline constexpr ULONGLONG kTicksPerSecond = 10'000'000;

}  // namespace platform::clock
