/*
 * Checks FLASHWRIGHT_CLOCK_SCALE against the clock's accepted scales and words a refusal.
 */
#include "run_clock_scale.h"

#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/clock_scale.h"

namespace sim {

std::string RunClockScaleProblem() {
  constexpr const char* kVariable = "FLASHWRIGHT_CLOCK_SCALE";
  const char* text = std::getenv(kVariable);
  if (text == nullptr || *text == '\0' || platform::clock::ScaleIn(text)) return {};
  // Unset, empty or accepted values have already returned, so only a refused value reaches this
  // message.
  char range[64];
  std::snprintf(range, sizeof range, "a number from %g to %g", platform::clock::kMinScale,
                platform::clock::kMaxScale);
  return std::string(kVariable) + "=" + text + ": not a clock scale (" + range + ")";
}

}  // namespace sim
