// The platform asks for the machine's facts (drive map, code page, clock,
// program path) before it first uses them; loading the machine applies them
// (platform/machine/services.h).
#pragma once

#include "platform/api.h"

namespace platform {

// Loads the machine once per process. Safe to call from any thread and
// recursively from inside the loading.
PLATFORM_API void EnsureMachineLoaded();

}  // namespace platform
