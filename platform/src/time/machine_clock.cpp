// The one place that reads the host's clocks. Machine time is kept as anchors:
// at real instant `anchorReal` the monotonic machine time was `anchorMono`;
// from there it advances `scale` times as fast as the steady clock. Changing
// the scale re-anchors, so machine time never jumps. The anchor comes from
// the machine's base (Adopt), which ties machine time to the host's wall
// clock, so that every process of the machine reads the same time.
#include "platform/clock.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/clock_scale.h"
#include "platform/machine/services.h"
#include "platform/machine_hooks.h"
#include "win/time.h"
#include "winerror.h"

namespace platform::clock {
namespace {

using SteadyClock = std::chrono::steady_clock;
using machine::ClockBase;

// FILETIME of the Unix epoch, 1970-01-01.
constexpr ULONGLONG kUnixEpochAsFileTime = 116'444'736'000'000'000ULL;

std::optional<double> ScaleFromEnvironment() {
  return ScaleIn(std::getenv("FLASHWRIGHT_CLOCK_SCALE"));
}

ULONGLONG HostUtcAsFileTime() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
  return kUnixEpochAsFileTime + static_cast<ULONGLONG>(ticks);
}

LONGLONG MachineTimeAtHost(const ClockBase& base, ULONGLONG host) {
  // Host time before the base's (the host's clock set back) gives the base's time.
  const long double elapsed =
      host > base.host ? static_cast<long double>(host - base.host) * base.scale : 0.0L;
  return base.machine + static_cast<LONGLONG>(elapsed);
}

struct ClockState {
  std::mutex mutex;
  double scale = ScaleFromEnvironment().value_or(1.0);
  SteadyClock::time_point anchorReal = SteadyClock::now();
  ULONGLONG anchorMono = 0;  // machine 100 ns units since the machine's clock started
  LONGLONG wallMinusMono = static_cast<LONGLONG>(HostUtcAsFileTime());  // NowUtc - mono
  LONGLONG bootMono = 0;   // monotonic time at boot (before the machine's clock began: negative)
  LONGLONG startMono = 0;  // monotonic time when this process's clock began
  LONG biasMinutes = 0;

  // Caller holds the mutex.
  ULONGLONG MonoNow() const {
    const auto real =
        std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - anchorReal)
            .count();
    const long double machine100ns = static_cast<long double>(real) * scale / 100.0L;
    return anchorMono + static_cast<ULONGLONG>(machine100ns);
  }
  // The base of the clock as it runs, anchored now at the host's time.
  ClockBase BaseNow() const {
    return ClockBase{HostUtcAsFileTime(), static_cast<LONGLONG>(MonoNow()), scale, wallMinusMono,
                     bootMono};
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

// The machine keeps what this process changed, for the processes after it.
void Publish(const ClockBase& base) { machine::Current().SetClock(base); }

}  // namespace

double ScaleOfRun(double setting) { return ScaleFromEnvironment().value_or(setting); }

std::optional<double> ScaleIn(const char* text) {
  // strtod passes over blanks before the number itself: a text that starts
  // with one is refused, as one that ends with one is.
  if (text == nullptr || *text == '\0' || std::isspace(static_cast<unsigned char>(*text)) != 0) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (*end != '\0' || !IsScale(value)) return std::nullopt;
  return value;
}

void Adopt(const ClockBase& given, std::optional<double> setting) {
  const std::optional<double> scale =
      setting ? std::optional<double>(ScaleOfRun(*setting)) : std::nullopt;
  ClockBase base = given;
  bool changed = false;
  if (base.host == 0) {
    // A machine without a clock yet: it starts now, on the host's wall clock.
    base = ClockBase{HostUtcAsFileTime(), 0, scale.value_or(1.0),
                     static_cast<LONGLONG>(HostUtcAsFileTime()), 0};
    changed = true;
  }
  if (!IsScale(base.scale)) base.scale = 1.0;
  {
    std::lock_guard lock(State().mutex);
    ClockState& s = State();
    const ULONGLONG host = HostUtcAsFileTime();
    const LONGLONG mono = std::max<LONGLONG>(MachineTimeAtHost(base, host), 0);
    s.anchorReal = SteadyClock::now();
    s.anchorMono = static_cast<ULONGLONG>(mono);
    s.wallMinusMono = base.wallOffset;
    s.bootMono = std::min(base.boot, mono);
    s.startMono = mono;
    s.scale = scale.value_or(base.scale);
    if (s.scale != base.scale) {
      base = ClockBase{host, mono, s.scale, base.wallOffset, base.boot};
      changed = true;
    }
  }
  if (changed) Publish(base);
}

ClockBase Base() {
  auto lock = LockClock();
  return State().BaseNow();
}

LONGLONG MachineTimeOf(const ClockBase& base) {
  return MachineTimeAtHost(base, HostUtcAsFileTime());
}

void SetScale(double scale) {
  if (!IsScale(scale)) return;
  ClockBase base;
  {
    auto lock = LockClock();
    ClockState& s = State();
    s.anchorMono = s.MonoNow();
    s.anchorReal = SteadyClock::now();
    s.scale = scale;
    base = s.BaseNow();
  }
  Publish(base);
}

double Scale() {
  auto lock = LockClock();
  return State().scale;
}

ULONGLONG MonotonicTicks() {
  auto lock = LockClock();
  return State().MonoNow();
}

ULONGLONG ProcessMilliseconds() {
  auto lock = LockClock();
  const ClockState& s = State();
  return static_cast<ULONGLONG>(static_cast<LONGLONG>(s.MonoNow()) - s.startMono) /
         kTicksPerMillisecond;
}

ULONGLONG NowUtc() {
  auto lock = LockClock();
  const ClockState& s = State();
  return static_cast<ULONGLONG>(static_cast<LONGLONG>(s.MonoNow()) + s.wallMinusMono);
}

void SetNowUtc(ULONGLONG fileTime) {
  ClockBase base;
  {
    auto lock = LockClock();
    ClockState& s = State();
    s.wallMinusMono = static_cast<LONGLONG>(fileTime) - static_cast<LONGLONG>(s.MonoNow());
    base = s.BaseNow();
  }
  Publish(base);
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

std::clock_t MachineClockTicks() { return static_cast<std::clock_t>(clock::ProcessMilliseconds()); }

}  // namespace platform
