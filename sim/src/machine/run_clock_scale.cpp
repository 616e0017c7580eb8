#include "run_clock_scale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"

namespace sim {

std::string RunClockScaleProblem() {
  constexpr const char* kVariable = "FLASHWRIGHT_CLOCK_SCALE";
  const char* text = std::getenv(kVariable);
  if (text == nullptr || *text == '\0') return {};
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  if (end == text + std::strlen(text) && platform::clock::IsScale(scale)) return {};
  char range[64];
  std::snprintf(range, sizeof range, "a number from %g to %g", platform::clock::kMinScale,
                platform::clock::kMaxScale);
  return std::string(kVariable) + "=" + text + ": not a clock scale (" + range + ")";
}

}  // namespace sim
