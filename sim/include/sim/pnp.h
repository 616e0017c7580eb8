// Plug and play on the simulated PC: devices that leave and come back (a drive
// that reboots after a firmware activation), enabling and disabling devices,
// and what a property change asks of the user. Arrivals wait for a
// re-enumeration (CM_Reenumerate_DevNode) once they are due on the machine
// clock; removals take effect as soon as they are due.
#pragma once

#include "sim/api.h"

#include "win/types.h"

namespace sim {

class Machine;

// The device (and everything under it) leaves `leaveAfterMs` machine
// milliseconds from now and is back `returnAfterMs` from now, as new device
// instances: a new instance-ID suffix, new DEVINSTs and new interface paths.
SIM_API void ScheduleDeviceRestart(Machine& machine, DWORD devInst, ULONGLONG leaveAfterMs,
                                   ULONGLONG returnAfterMs);
// Applies the removals that are due; with `reenumerate`, also the arrivals
// that are due under `subtreeRoot` (the root covers every device).
SIM_API void ApplyDuePnpEvents(Machine& machine, bool reenumerate, DWORD subtreeRoot);

// Disables or enables a device: a disabled device stays listed with a
// problem, and the devices below it leave until it is enabled again.
// Returns false for a device that is not present.
[[nodiscard]] SIM_API bool SetDeviceEnabled(Machine& machine, DWORD devInst, bool enabled);

// The DI_NEEDREBOOT / DI_NEEDRESTART flags a property change of the device
// reports (0 by default). With a flag set, the change waits for a restart.
SIM_API void SetPropertyChangeFlags(Machine& machine, DWORD devInst, DWORD diFlags);
[[nodiscard]] SIM_API DWORD PropertyChangeFlags(Machine& machine, DWORD devInst);

// Forgets the PnP state kept for a machine (pending events, settings).
SIM_API void ForgetPnpState(Machine& machine);

}  // namespace sim
