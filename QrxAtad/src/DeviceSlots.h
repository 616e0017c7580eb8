// The open drives of the process: sixteen slots bound by device instance
// (the Qa* functions) and sixteen bound by disk number (the Disk*
// functions). A slot outside 0..15 is refused. Opening a bound slot closes
// what it held first.
#pragma once

#include <cfgmgr32.h>
#include <windows.h>

#include <string>

namespace qrxatad {

inline constexpr int kSlots = 16;

[[nodiscard]] bool ValidSlot(int slot);

[[nodiscard]] bool OpenSlot(int slot, DEVINST device);
bool CloseSlot(int slot);
// The open handle of a slot, or INVALID_HANDLE_VALUE.
[[nodiscard]] HANDLE SlotHandle(int slot);
// The device instance a slot is bound to (0 when none).
[[nodiscard]] DEVINST SlotDevice(int slot);

// Opens the disk of that number by its interface path (which names the
// disk's vendor and product), or by \\.\PhysicalDriveN when it has none.
[[nodiscard]] bool OpenDiskSlot(int slot, int diskNumber);
bool CloseDiskSlot(int slot);
[[nodiscard]] HANDLE DiskSlotHandle(int slot);
// The path the disk slot was opened by (empty when none).
[[nodiscard]] std::wstring DiskSlotPath(int slot);

}  // namespace qrxatad
