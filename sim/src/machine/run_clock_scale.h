// FLASHWRIGHT_CLOCK_SCALE: the scale of the machine's clock that one run asks
// for over machine.json's.
#pragma once

#include <string>

namespace sim {

// Why the run's setting cannot be taken, naming the variable and its value;
// empty when it is unset or empty, or a scale the clock takes. A value the
// clock cannot take is refused rather than passed over: the run would go at
// a speed nobody asked for.
[[nodiscard]] std::string RunClockScaleProblem();

}  // namespace sim
