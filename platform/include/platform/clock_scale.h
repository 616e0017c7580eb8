// The scale of the machine's clock that a run takes: a tool that reports the
// machine (fwsim show) reports the scale its processes run at.
#pragma once

#include "platform/api.h"

namespace platform::clock {

// For the machine's `setting`: FLASHWRIGHT_CLOCK_SCALE when it holds a
// number > 0, else the setting.
[[nodiscard]] PLATFORM_API double ScaleOfRun(double setting);

}  // namespace platform::clock
