/*
 * Keeps two process-wide tables of sixteen open device handles behind one mutex: one table is
 * filled from a device instance, the other from a Windows disk number. Each open resolves its path
 * first, outside the lock. Then, under the lock, it releases whatever the slot held and stores the
 * new handle, path and device. Readers copy one field out under the same lock, so no call holds
 * the mutex while the device lookup runs.
 */
#include "DeviceSlots.h"

#include <winioctl.h>

#include <array>
#include <mutex>
#include <optional>

#include "DeviceLookup.h"

namespace qrxatad {
namespace {

// One open binding. The defaults (device 0, INVALID_HANDLE_VALUE, empty path) mark an empty slot,
// and the getters hand those back as they are.
struct Slot {
  DEVINST device = 0;
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring path;
};

// The drive and disk arrays are independent, so slot 3 can hold a drive and a disk at once.
struct Table {
  std::mutex mutex;
  std::array<Slot, kSlots> drives;
  std::array<Slot, kSlots> disks;
};

Table& Slots() {
  // A function-local static, built on first use and shared by every caller.
  static Table table;
  return table;
}

HANDLE OpenPath(const std::wstring& path) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void Release(Slot& slot) {
  if (slot.handle != INVALID_HANDLE_VALUE) CloseHandle(slot.handle);
  // Resetting to the defaults is what lets CloseSlot and the getters recognise an empty slot by
  // its handle.
  slot = Slot{};
}

// A disk's own path, or the storage port of a controller.
std::optional<std::wstring> PathOf(DEVINST device) {
  if (auto disk = InterfacePath(device, GUID_DEVINTERFACE_DISK)) return disk;
  return InterfacePath(device, GUID_DEVINTERFACE_STORAGEPORT);
}

}  // namespace

bool ValidSlot(int slot) { return slot >= 0 && slot < kSlots; }

bool OpenSlot(int slot, DEVINST device) {
  if (!ValidSlot(slot) || device == 0) return false;
  const auto path = PathOf(device);
  Table& table = Slots();
  std::lock_guard lock(table.mutex);
  // The slot is released before the path check, so a failed open leaves it empty rather than still
  // holding the old device.
  Release(table.drives[slot]);
  if (!path) return false;
  const HANDLE handle = OpenPath(*path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  table.drives[slot] = Slot{device, handle, *path};
  return true;
}

bool CloseSlot(int slot) {
  if (!ValidSlot(slot)) return false;
  Table& table = Slots();
  std::lock_guard lock(table.mutex);
  const bool wasOpen = table.drives[slot].handle != INVALID_HANDLE_VALUE;
  Release(table.drives[slot]);
  return wasOpen;
}

HANDLE SlotHandle(int slot) {
  if (!ValidSlot(slot)) return INVALID_HANDLE_VALUE;
  Table& table = Slots();
  std::lock_guard lock(table.mutex);
  return table.drives[slot].handle;
}

DEVINST SlotDevice(int slot) {
  if (!ValidSlot(slot)) return 0;
  Table& table = Slots();
  std::lock_guard lock(table.mutex);
  return table.drives[slot].device;
}

bool OpenDiskSlot(int slot, int diskNumber) {
  if (!ValidSlot(slot) || diskNumber < 0) return false;
  const std::wstring path = DiskInterfaceByNumber(static_cast<DWORD>(diskNumber))
                                .value_or(L"\\\\.\\PhysicalDrive" + std::to_wstring(diskNumber));
  Table& table = Slots();
  std::lock_guard lock(table.mutex);
  Release(table.disks[slot]);
  const HANDLE handle = OpenPath(path);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // Disk slots record no device instance, and SlotDevice reads only the drive table.
  table.disks[slot] = Slot{0, handle, path};
  return true;
}

bool CloseDiskSlot(int slot) {
  if (!ValidSlot(slot)) return false;
  Table& table = Slots();
  std::lock_guard lock(table.mutex);
  const bool wasOpen = table.disks[slot].handle != INVALID_HANDLE_VALUE;
  Release(table.disks[slot]);
  return wasOpen;
}

HANDLE DiskSlotHandle(int slot) {
  if (!ValidSlot(slot)) return INVALID_HANDLE_VALUE;
  Table& table = Slots();
  std::lock_guard lock(table.mutex);
  return table.disks[slot].handle;
}

std::wstring DiskSlotPath(int slot) {
  if (!ValidSlot(slot)) return {};
  Table& table = Slots();
  std::lock_guard lock(table.mutex);
  return table.disks[slot].path;
}

}  // namespace qrxatad
