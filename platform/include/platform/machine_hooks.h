// The platform asks for the machine's facts (drive map, code page, clock,
// program path) before it first uses them; the simulated PC installs the
// loader that applies the machine folder's settings.
#pragma once

namespace platform {

using MachineLoader = void (*)();
void SetMachineLoader(MachineLoader loader);

// Runs the loader once per process (no-op without one). Safe to call from
// any thread and recursively from inside the loader.
void EnsureMachineLoaded();

}  // namespace platform
