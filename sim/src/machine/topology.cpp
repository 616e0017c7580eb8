/*
 * Lookups over a Topology's record lists, each a linear scan that returns a pointer into the list
 * or null when nothing matches, plus a test for whether one dotted key lies under another. The
 * pointers point into vectors, so they stay valid only until that list grows.
 */
#include "sim/topology.h"

#include <mutex>

#include "common/json_util.h"
#include "platform/text.h"

namespace sim {

// True when the keys are equal or deviceKey continues ancestorKey after a dot: "nvme0.disk1" is
// under "nvme0", but "nvme01" is not, because the character after the prefix must be '.'.
bool IsKeyUnder(std::string_view deviceKey, std::string_view ancestorKey) {
  return deviceKey == ancestorKey ||
         (deviceKey.size() > ancestorKey.size() && deviceKey.starts_with(ancestorKey) &&
          deviceKey[ancestorKey.size()] == '.');
}

const ControllerInfo* Topology::FindController(std::string_view key) const {
  for (const auto& controller : controllers) {
    if (controller.key == key) return &controller;
  }
  return nullptr;
}

const DiskInfo* Topology::FindDisk(std::string_view key) const {
  for (const auto& disk : disks) {
    if (disk.key == key) return &disk;
  }
  return nullptr;
}

const DiskInfo* Topology::FindDiskByNumber(DWORD number) const {
  for (const auto& disk : disks) {
    if (disk.number == number) return &disk;
  }
  return nullptr;
}

const VolumeInfo* Topology::FindVolumeByLetter(WCHAR letter) const {
  // Zero means no letter, so an unlettered volume never matches.
  if (letter == 0) return nullptr;
  for (const auto& volume : volumes) {
    // The comparison ignores case, so 'c' finds a volume stored as 'D'... only when the letters
    // are equal apart from case, e.g. 'c' finds 'C'.
    if (volume.letter != 0 && platform::NamesEqualNoCase(std::wstring_view(&volume.letter, 1),
                                                         std::wstring_view(&letter, 1))) {
      return &volume;
    }
  }
  return nullptr;
}

// USB devices sit inside their host controller's list, so every controller's list is searched.
const UsbDeviceInfo* Topology::FindUsbDevice(std::string_view key) const {
  for (const auto& controller : controllers) {
    for (const auto& device : controller.usbDevices) {
      if (device.key == key) return &device;
    }
  }
  return nullptr;
}

}  // namespace sim
