// Plug and play on the simulated PC: devices that leave and come back (a drive
// that reboots after a firmware activation), driver restarts, enabling and
// disabling devices, and what a property change asks of the user. Arrivals
// of new instances wait for a re-enumeration (CM_Reenumerate_DevNode) once
// they are due on the machine clock; removals and the return of a restarted
// driver's device take effect as soon as they are due.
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
// The device's driver stack restarts (a driver update): the device and
// everything under it leave now and are back `returnAfterMs` from now as the
// same device instances (same instance IDs, DEVINSTs and interface paths),
// without waiting for a re-enumeration.
SIM_API void ScheduleDriverRestart(Machine& machine, DWORD devInst, ULONGLONG returnAfterMs);
// Applies the removals that are due; with `reenumerate`, also the arrivals
// that are due under `subtreeRoot` (the root covers every device).
SIM_API void ApplyDuePnpEvents(Machine& machine, bool reenumerate, DWORD subtreeRoot);

// Disables or enables a device: a disabled device stays listed with a
// problem, and the devices below it leave until it is enabled again.
// Returns false for a device that is not present, and for disabling the
// disk of the system volume or a device above it.
[[nodiscard]] SIM_API bool SetDeviceEnabled(Machine& machine, DWORD devInst, bool enabled);

// The DI_NEEDREBOOT / DI_NEEDRESTART flags a property change of the device
// reports (0 by default). With a flag set, the change waits for a restart.
SIM_API void SetPropertyChangeFlags(Machine& machine, DWORD devInst, DWORD diFlags);
[[nodiscard]] SIM_API DWORD PropertyChangeFlags(Machine& machine, DWORD devInst);

// Forgets the PnP state kept for a machine (pending events, settings).
SIM_API void ForgetPnpState(Machine& machine);

}  // namespace sim
