// The path the facade opens for a drive: its disk's interface, or its
// controller's storage port where the drive has no disk. An open fault of
// the machine names the drive by it.
#pragma once

#include <winioctl.h>

#include <string>

#include "platform/text.h"
#include "sim/machine.h"

namespace test_support {

// Empty when the device is not in the machine or has neither interface.
[[nodiscard]] inline std::string OpenedDrivePath(DWORD devInst) {
  const sim::DevNode* node = sim::Machine::Current().Devices().Find(devInst);
  if (node == nullptr) return {};
  for (const GUID& kind : {GUID_DEVINTERFACE_DISK, GUID_DEVINTERFACE_STORAGEPORT}) {
    for (const auto& iface : node->interfaces) {
      if (iface.classGuid == kind) return platform::ToUtf8(iface.path);
    }
  }
  return {};
}

}  // namespace test_support
