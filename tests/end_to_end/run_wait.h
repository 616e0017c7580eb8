// How a test waits for a run of the program or of the logon: what it waits
// for, named for the failure that says it never came, and the run's bounds
// on the machine's clock. The host's time bounds nothing here but the last
// resort (road_program.cpp): a loaded host stretches a run's host time,
// never the waits the program takes on the machine's clock.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace road_test {

// The machine time a run may show no sign of life - no thread of its
// processes runs or waits for a processor, nothing new in the machine's
// debugger output or trace - before it is taken to wait for the person (or
// for something else that does not come by itself). Far beyond the longest
// pause the program takes by itself: its settings' waits are seconds, a
// minute at most.
inline constexpr std::chrono::minutes kQuietStretch{15};

struct RunWait {
  // What the test waits for, as the failure names it. Empty: the name of
  // the awaited state (Named), else the run's own end.
  std::string awaited = {};
  // The machine time the run may take; zero: no bound of its own.
  std::chrono::milliseconds within{0};
  std::chrono::milliseconds quiet = kQuietStretch;
};

// `state` with its name: as a std::function<bool()> it keeps the name,
// which a failure of a wait for it reports (NameOf).
[[nodiscard]] std::function<bool()> Named(std::string name, std::function<bool()> state);
// The name Named gave `state`; empty when it has none.
[[nodiscard]] std::string NameOf(const std::function<bool()>& state);

// A span of machine time as a failure names it: whole minutes from two on
// ("15 min"), else whole seconds ("901 s"), else milliseconds ("250 ms").
[[nodiscard]] std::string MachineSpan(std::chrono::milliseconds span);

}  // namespace road_test
