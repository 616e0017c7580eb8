// Binding a controller to another driver service, as a driver update does.
#pragma once

#include <string>

#include "win/types.h"

namespace sim {

class Machine;

// The controller leaves at once and comes back `delayMs` machine
// milliseconds later as the same device instance under `service`; its drive
// model takes the service's route, and machine.json keeps the binding for
// later processes and power cycles.
void RebindController(Machine& machine, DWORD devInst, const std::wstring& service,
                      ULONGLONG delayMs);

}  // namespace sim
