// Locating device instances by ID and re-enumerating the tree.
#include "cfgmgr32.h"
#include "tree_access.h"

// A null or empty ID locates the root. Otherwise the ID must name a node, and a node that is not
// present is found only when CM_LOCATE_DEVNODE_PHANTOM is passed.
CONFIGRET CM_Locate_DevNode_ExW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags,
                                HMACHINE hMachine) {
  if (pdnDevInst == nullptr) return CR_INVALID_POINTER;
  *pdnDevInst = 0;
  if ((ulFlags & ~static_cast<ULONG>(CM_LOCATE_DEVNODE_BITS)) != 0) return CR_INVALID_FLAG;
  if (hMachine != nullptr) return CR_INVALID_MACHINENAME;  // the local machine only
  platform::devices::TreeAccess access;
  if (pDeviceID == nullptr || pDeviceID[0] == L'\0') {
    *pdnDevInst = access.Root();
    return CR_SUCCESS;
  }
  const std::wstring_view id(pDeviceID);
  // An ID longer than MAX_DEVICE_ID_LEN characters is refused before any lookup.
  if (id.size() > MAX_DEVICE_ID_LEN) return CR_INVALID_DEVICE_ID;
  const platform::machine::DeviceNode* node = access.NodeByInstanceId(id);
  if (node == nullptr) return CR_NO_SUCH_DEVNODE;
  if (!node->present && (ulFlags & CM_LOCATE_DEVNODE_PHANTOM) == 0) return CR_NO_SUCH_DEVNODE;
  *pdnDevInst = node->devInst;
  return CR_SUCCESS;
}

CONFIGRET CM_Locate_DevNodeW(PDEVINST pdnDevInst, DEVINSTID_W pDeviceID, ULONG ulFlags) {
  return CM_Locate_DevNode_ExW(pdnDevInst, pDeviceID, ulFlags, nullptr);
}

// Re-enumeration brings in the arrivals that are due below the device.
CONFIGRET CM_Reenumerate_DevNode_Ex(DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine) {
  if ((ulFlags & ~static_cast<ULONG>(CM_REENUMERATE_BITS)) != 0) return CR_INVALID_FLAG;
  if (hMachine != nullptr) return CR_INVALID_MACHINENAME;
  platform::devices::TreeAccess access;
  const platform::machine::DeviceNode* node = access.Node(dnDevInst);
  if (node == nullptr) return CR_INVALID_DEVNODE;
  // A known node that is not present gives CR_NO_SUCH_DEVNODE, while an unknown handle gives
  // CR_INVALID_DEVNODE.
  if (!node->present) return CR_NO_SUCH_DEVNODE;
  access.Session().Reenumerate(dnDevInst);
  return CR_SUCCESS;
}

CONFIGRET CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
  return CM_Reenumerate_DevNode_Ex(dnDevInst, ulFlags, nullptr);
}
