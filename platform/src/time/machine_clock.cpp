// The one place that reads the host's clocks. Machine time is kept as anchors:
// at real instant `anchorReal` the monotonic machine time was `anchorMono`;
// from there it advances `scale` times as fast as the steady clock. Changing
// the scale re-anchors, so machine time never jumps.
#include "platform/clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/machine_hooks.h"
#include "win/time.h"
#include "winerror.h"

namespace platform::clock {
namespace {

using SteadyClock = std::chrono::steady_clock;

// FILETIME of the Unix epoch, 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116'444'736'000'000'000ULL;

double ScaleFromEnvironment() {
  const char* text = std::getenv("FLASHWRIGHT_CLOCK_SCALE");
  if (text == nullptr) return 1.0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || !std::isfinite(value) || value <= 0) return 1.0;
  return value;
}

ULONGLONG HostUtcAsFileTime() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
  return kUnixEpochAsFileTime + static_cast<ULONGLONG>(ticks);
}

struct ClockState {
  std::mutex mutex;
  double scale = ScaleFromEnvironment();
  SteadyClock::time_point anchorReal = SteadyClock::now();
  ULONGLONG anchorMono = 0;  // machine 100 ns units since the clock started
  LONGLONG wallMinusMono = static_cast<LONGLONG>(HostUtcAsFileTime());  // NowUtc - mono
  LONGLONG bootMono = 0;  // monotonic time at boot (before the start: negative)
  LONG biasMinutes = 0;

  // Caller holds the mutex.
  ULONGLONG MonoNow() const {
    const auto real =
        std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - anchorReal)
            .count();
    const long double machine100ns = static_cast<long double>(real) * scale / 100.0L;
    return anchorMono + static_cast<ULONGLONG>(machine100ns);
  }
};

ClockState& State() {
  static ClockState* state = new ClockState;  // Outlives static destructors.
  return *state;
}

// Applies the machine's settings first, then locks the clock.
std::unique_lock<std::mutex> LockClock() {
  EnsureMachineLoaded();
  return std::unique_lock(State().mutex);
}

}  // namespace

void SetScale(double scale) {
  if (!std::isfinite(scale) || scale <= 0) return;
  auto lock = LockClock();
  ClockState& s = State();
  s.anchorMono = s.MonoNow();
  s.anchorReal = SteadyClock::now();
  s.scale = scale;
}

double Scale() {
  auto lock = LockClock();
  return State().scale;
}

ULONGLONG MonotonicTicks() {
  auto lock = LockClock();
  return State().MonoNow();
}

ULONGLONG NowUtc() {
  auto lock = LockClock();
  const ClockState& s = State();
  return static_cast<ULONGLONG>(static_cast<LONGLONG>(s.MonoNow()) + s.wallMinusMono);
}

void SetNowUtc(ULONGLONG fileTime) {
  auto lock = LockClock();
  ClockState& s = State();
  s.wallMinusMono = static_cast<LONGLONG>(fileTime) - static_cast<LONGLONG>(s.MonoNow());
}

void SetTimeZoneBias(LONG minutes) {
  auto lock = LockClock();
  State().biasMinutes = minutes;
}

LONG TimeZoneBias() {
  auto lock = LockClock();
  return State().biasMinutes;
}

ULONGLONG MillisecondsSinceBoot() {
  auto lock = LockClock();
  const ClockState& s = State();
  return static_cast<ULONGLONG>(static_cast<LONGLONG>(s.MonoNow()) - s.bootMono) /
         kTicksPerMillisecond;
}

void SetBootUtc(ULONGLONG fileTime) {
  auto lock = LockClock();
  ClockState& s = State();
  const ULONGLONG mono = s.MonoNow();
  const auto now = static_cast<ULONGLONG>(static_cast<LONGLONG>(mono) + s.wallMinusMono);
  // A boot time in the future means "booted just now".
  const ULONGLONG upTime = fileTime < now ? now - fileTime : 0;
  s.bootMono = static_cast<LONGLONG>(mono) - static_cast<LONGLONG>(upTime);
}

LONGLONG ToRealNanoseconds(ULONGLONG machineMs) {
  // Capped at about 30 years, so that a deadline computed from it cannot
  // overflow the steady clock even on a very slow machine clock.
  constexpr long double kLongest = 1e18L;
  const long double real = static_cast<long double>(machineMs) * 1'000'000.0L / Scale();
  return static_cast<LONGLONG>(std::ceil(std::min(real, kLongest)));
}

DWORD ToRealMilliseconds(DWORD machineMs) {
  if (machineMs == INFINITE) return INFINITE;
  const long double real = std::ceil(static_cast<long double>(machineMs) / Scale());
  // A long wait on a slow clock would pass INFINITE: stop just short of it.
  return real >= static_cast<long double>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(real);
}

}  // namespace platform::clock

namespace platform {

std::clock_t MachineClockTicks() {
  return static_cast<std::clock_t>(clock::MonotonicTicks() / clock::kTicksPerMillisecond);
}

}  // namespace platform
