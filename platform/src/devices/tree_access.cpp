/*
 * Opens a device tree session from the current machine when constructed, and filters nodes by
 * presence.
 */
#include "tree_access.h"

#include "platform/machine/services.h"

namespace platform::devices {

TreeAccess::TreeAccess() : session_(machine::Current().OpenDeviceTree()) {}

const DeviceNode* TreeAccess::PresentNode(DWORD devInst) const {
  const DeviceNode* node = Node(devInst);
  return node != nullptr && node->present ? node : nullptr;
}

}  // namespace platform::devices
