// The scale of the machine's clock that a run takes: a tool that reports the
// machine (fwsim show) reports the scale its processes run at.
#pragma once

#include <optional>

#include "platform/api.h"

namespace platform::clock {

// For the machine's `setting`: FLASHWRIGHT_CLOCK_SCALE when it holds a
// scale (ScaleIn), else the setting.
[[nodiscard]] PLATFORM_API double ScaleOfRun(double setting);
// The scale that a setting's `text` gives: the whole text one number that
// the clock takes (IsScale), with nothing before or after it; nullopt
// otherwise (empty, or no text).
[[nodiscard]] PLATFORM_API std::optional<double> ScaleIn(const char* text);

}  // namespace platform::clock
