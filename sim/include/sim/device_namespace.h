// The device namespace of the simulated PC: what CreateFileW reaches under
// \\.\ and \\?\ names (interface paths, PhysicalDriveN, volumes by letter,
// ScsiN: adapters, and driver links that other code registers), and the
// machine whose devices SetupAPI and the configuration manager serve.
#pragma once

#include "sim/api.h"

#include <memory>
#include <string>

#include "sim/endpoint.h"

namespace sim {

class Machine;

// Installs the endpoint binder (sim::SetEndpointBinder), so that every machine
// opened gets its endpoints. Idempotent; the library also runs it when it loads.
SIM_API void InstallDeviceNamespace();

// The machine the device manager and the namespace serve: Machine::Current()
// unless a test or tool has chosen another (nullptr restores the current one).
[[nodiscard]] SIM_API Machine& ServedMachine();
SIM_API void SetServedMachine(Machine* machine);

// Named driver links (\\.\NAME, case-insensitive NAME without the prefix).
// Registering a name again replaces its endpoint.
SIM_API void RegisterDeviceLink(const std::wstring& name, std::shared_ptr<Endpoint> endpoint);
SIM_API void UnregisterDeviceLink(const std::wstring& name);

}  // namespace sim
