// Configuration-manager queries of device instances: IDs, relations, depth
// and status. Relations follow the tree's present order.
#include <algorithm>
#include <cstring>

#include "cfgmgr32.h"
#include "tree_access.h"

namespace {

using platform::devices::TreeAccess;

// The present node of a relation query, or the CONFIGRET that refuses it.
CONFIGRET CheckNode(TreeAccess& access, DEVINST devInst,
                    const platform::machine::DeviceNode** node) {
  const platform::machine::DeviceNode* found = access.Node(devInst);
  if (found == nullptr) return CR_INVALID_DEVNODE;
  if (!found->present) return CR_NO_SUCH_DEVNODE;
  *node = found;
  return CR_SUCCESS;
}

// Shared body of the parent, child and sibling queries. The output is zeroed first and any flag is
// refused. The starting node must be present, and a pick result of 0 becomes CR_NO_SUCH_DEVNODE.
CONFIGRET Relation(PDEVINST result, DEVINST devInst, ULONG flags, auto pick) {
  if (result == nullptr) return CR_INVALID_POINTER;
  *result = 0;
  if (flags != 0) return CR_INVALID_FLAG;
  TreeAccess access;
  const platform::machine::DeviceNode* node = nullptr;
  if (CONFIGRET refused = CheckNode(access, devInst, &node); refused != CR_SUCCESS) return refused;
  const DEVINST found = pick(access, *node);
  if (found == 0) return CR_NO_SUCH_DEVNODE;
  *result = found;
  return CR_SUCCESS;
}

// Returns the first present candidate in list order, or 0 when none is present. Example: for
// children {5, 7} where 5 is absent, the result is 7.
DEVINST FirstPresent(TreeAccess& access, const std::vector<DWORD>& candidates) {
  for (DWORD devInst : candidates) {
    if (access.PresentNode(devInst) != nullptr) return devInst;
  }
  return 0;
}

}  // namespace

CONFIGRET CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags) {
  if (pulLen == nullptr) return CR_INVALID_POINTER;
  *pulLen = 0;
  if (ulFlags != 0) return CR_INVALID_FLAG;
  TreeAccess access;
  // Unlike the relation queries, this checks the node with Node only, so a node that is not
  // present still reports its ID length.
  const platform::machine::DeviceNode* node = access.Node(dnDevInst);
  if (node == nullptr) return CR_INVALID_DEVNODE;
  *pulLen = static_cast<ULONG>(node->instanceId.size());  // characters, without the NUL
  return CR_SUCCESS;
}

// The ID is copied as far as it fits; the terminating NUL only when there is
// room for it. A buffer shorter than the ID gives CR_BUFFER_SMALL.
CONFIGRET CM_Get_Device_IDW(DEVINST dnDevInst, PWSTR Buffer, ULONG BufferLen, ULONG ulFlags) {
  // A zero-length buffer is refused as an invalid pointer rather than answered with
  // CR_BUFFER_SMALL.
  if (Buffer == nullptr || BufferLen == 0) return CR_INVALID_POINTER;
  if (ulFlags != 0) return CR_INVALID_FLAG;
  TreeAccess access;
  const platform::machine::DeviceNode* node = access.Node(dnDevInst);
  if (node == nullptr) return CR_INVALID_DEVNODE;
  const std::wstring& id = node->instanceId;
  // Example with an 8-character ID: BufferLen 8 copies all 8 characters, writes no NUL and returns
  // CR_SUCCESS, since 8 is not greater than 8. BufferLen 5 copies 5 characters, writes no NUL and
  // returns CR_BUFFER_SMALL.
  const std::size_t count = std::min<std::size_t>(id.size(), BufferLen);
  std::memcpy(Buffer, id.data(), count * sizeof(WCHAR));
  if (count < BufferLen) Buffer[count] = L'\0';
  return id.size() > BufferLen ? CR_BUFFER_SMALL : CR_SUCCESS;
}

CONFIGRET CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  return Relation(pdnDevInst, dnDevInst, ulFlags,
                  [](TreeAccess& access, const platform::machine::DeviceNode& node) {
                    // A parent that PresentNode does not find gives 0, which Relation turns into
                    // CR_NO_SUCH_DEVNODE.
                    return access.PresentNode(node.parent) != nullptr ? node.parent : 0;
                  });
}

CONFIGRET CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  return Relation(pdnDevInst, dnDevInst, ulFlags,
                  [](TreeAccess& access, const platform::machine::DeviceNode& node) {
                    return FirstPresent(access, node.children);
                  });
}

CONFIGRET CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
  return Relation(
      pdnDevInst, dnDevInst, ulFlags,
      [](TreeAccess& access, const platform::machine::DeviceNode& node) {
        // The parent is looked up with Node, not PresentNode, so siblings are still found under a
        // parent that is not present.
        const platform::machine::DeviceNode* parent = access.Node(node.parent);
        if (parent == nullptr) return DEVINST{0};
        auto self = std::find(parent->children.begin(), parent->children.end(), node.devInst);
        // A node missing from its parent's child list has no sibling. Otherwise only the nodes
        // after it in that list are considered.
        if (self == parent->children.end()) return DEVINST{0};
        return FirstPresent(access, std::vector<DWORD>(self + 1, parent->children.end()));
      });
}

CONFIGRET CM_Get_Depth(PULONG pulDepth, DEVINST dnDevInst, ULONG ulFlags) {
  if (pulDepth == nullptr) return CR_INVALID_POINTER;
  *pulDepth = 0;
  if (ulFlags != 0) return CR_INVALID_FLAG;
  TreeAccess access;
  const platform::machine::DeviceNode* node = nullptr;
  if (CONFIGRET refused = CheckNode(access, dnDevInst, &node); refused != CR_SUCCESS)
    return refused;
  // Depth counts parent links until it reaches a node whose parent is 0. A node with parent 0 has
  // depth 0, and its direct children have depth 1.
  ULONG depth = 0;
  for (const platform::machine::DeviceNode* at = node; at->parent != 0;
       at = access.Node(at->parent))
    ++depth;
  *pulDepth = depth;
  return CR_SUCCESS;
}

CONFIGRET CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst,
                                ULONG ulFlags) {
  if (pulStatus == nullptr || pulProblemNumber == nullptr) return CR_INVALID_POINTER;
  *pulStatus = 0;
  *pulProblemNumber = 0;
  if (ulFlags != 0) return CR_INVALID_FLAG;
  TreeAccess access;
  const platform::machine::DeviceNode* node = nullptr;
  if (CONFIGRET refused = CheckNode(access, dnDevInst, &node); refused != CR_SUCCESS)
    return refused;
  // Every present node reports both NT flags. DN_ROOT_ENUMERATED is added for a parentless node
  // and for the direct children of the root.
  ULONG status = DN_NT_ENUMERATOR | DN_NT_DRIVER;
  if (node->parent == 0 || node->parent == access.Root()) status |= DN_ROOT_ENUMERATED;
  // A disabled node reports a problem, CM_PROB_DISABLED, in place of the loaded and started flags.
  // Either way the node is marked disableable.
  if (node->disabled) {
    status |= DN_HAS_PROBLEM | DN_DISABLEABLE;
    *pulProblemNumber = CM_PROB_DISABLED;
  } else {
    status |= DN_DRIVER_LOADED | DN_STARTED | DN_DISABLEABLE;
  }
  *pulStatus = status;
  return CR_SUCCESS;
}
