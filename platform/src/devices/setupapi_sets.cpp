// Building, walking and destroying device information sets.

#include <vector>

#include "device_info_set.h"
#include "platform/text.h"
#include "setupapi.h"
#include "tree_access.h"
#include "win/base.h"

namespace {

using platform::devices::DeviceInfoSet;
using platform::devices::TreeAccess;

// Every node below the root in enumeration order; with presentOnly, the
// present ones (and nothing below a node that is gone).
std::vector<DWORD> Candidates(TreeAccess& access, bool presentOnly) {
  std::vector<DWORD> order;
  // Depth first, children in their order: the stack holds them reversed.
  std::vector<DWORD> pending{access.Root()};
  while (!pending.empty()) {
    const DWORD devInst = pending.back();
    pending.pop_back();
    const platform::machine::DeviceNode* node = access.Node(devInst);
    if (node == nullptr || (presentOnly && !node->present)) continue;
    if (devInst != access.Root()) order.push_back(devInst);
    pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
  }
  return order;
}

// The enumerator part of an instance ID ("PCI" of "PCI\VEN_...").
std::wstring_view EnumeratorOf(std::wstring_view instanceId) {
  return instanceId.substr(0, instanceId.find(L'\\'));
}

HDEVINFO Refuse(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND /*hwndParent*/,
                              DWORD Flags) {
  const bool allClasses = (Flags & DIGCF_ALLCLASSES) != 0;
  const bool interfaces = (Flags & DIGCF_DEVICEINTERFACE) != 0;
  const bool presentOnly = (Flags & DIGCF_PRESENT) != 0;
  if (ClassGuid == nullptr && !allClasses) return Refuse(ERROR_INVALID_PARAMETER);
  const std::wstring_view enumerator = Enumerator == nullptr ? L"" : Enumerator;
  const bool byInstanceId = enumerator.find(L'\\') != std::wstring_view::npos;
  // Only interface sets may be narrowed to one device by its instance ID.
  if (byInstanceId && !interfaces) return Refuse(ERROR_INVALID_DATA);

  TreeAccess access;
  std::vector<DWORD> candidates;
  if (byInstanceId) {
    const platform::machine::DeviceNode* node = access.NodeByInstanceId(enumerator);
    if (node == nullptr || (presentOnly && !node->present)) return Refuse(ERROR_NO_SUCH_DEVINST);
    candidates.push_back(node->devInst);
  } else {
    candidates = Candidates(access, presentOnly);
  }

  auto set = std::make_unique<DeviceInfoSet>();
  set->members.reserve(candidates.size());
  for (DWORD devInst : candidates) {
    const platform::machine::DeviceNode* node = access.Node(devInst);
    if (!byInstanceId && !enumerator.empty() &&
        !platform::NamesEqualNoCase(EnumeratorOf(node->instanceId), enumerator)) {
      continue;
    }
    // Interface sets hold the matching interfaces (a disabled device's
    // interfaces are not enabled, so not present); other sets all of them.
    std::vector<platform::devices::SetInterface> matched;
    for (const platform::machine::DeviceInterface& iface : node->interfaces) {
      if (interfaces && presentOnly && node->disabled) break;
      if (interfaces && !allClasses && !IsEqualGUID(iface.classGuid, *ClassGuid)) continue;
      matched.push_back({devInst, iface.classGuid, iface.path});
    }
    if (interfaces && matched.empty()) continue;
    if (!interfaces && !allClasses && !IsEqualGUID(node->classGuid, *ClassGuid)) continue;
    set->members.push_back({devInst, node->classGuid, false, {}, std::nullopt, 0});
    set->interfaces.insert(set->interfaces.end(), matched.begin(), matched.end());
  }
  return platform::devices::AddSet(std::move(set));
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  if (!platform::devices::RemoveSet(DeviceInfoSet)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex,
                           PSP_DEVINFO_DATA DeviceInfoData) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  if (DeviceInfoData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (MemberIndex >= set->members.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  platform::devices::FillDevInfoData(set->members[MemberIndex], MemberIndex, *DeviceInfoData);
  return TRUE;
}
