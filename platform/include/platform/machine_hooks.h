// The platform asks for the machine's facts (drive map, code page, clock,
// program path) before it first uses them; loading the machine applies them
// (platform/machine/services.h).
#pragma once

namespace platform {

// Loads the machine once per process. Safe to call from any thread and
// recursively from inside the loading.
void EnsureMachineLoaded();

}  // namespace platform
