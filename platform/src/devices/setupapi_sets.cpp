// Building, walking and destroying device information sets.

#include "device_info_set.h"
#include "set_contents.h"
#include "setupapi.h"
#include "tree_access.h"
#include "win/base.h"

namespace {

using platform::devices::DeviceInfoSet;
using platform::devices::TreeAccess;

// Sets the last error and returns INVALID_HANDLE_VALUE, so each refusal in SetupDiGetClassDevsW is
// a single return.
HDEVINFO Refuse(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

// Turns the flags into a SetQuery, then fills a new set from the one node an instance ID names or
// from the whole tree, and registers it so later calls find it by its handle.
HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, PCWSTR Enumerator, HWND /*hwndParent*/,
                              DWORD Flags) {
  platform::devices::SetQuery query;
  query.allClasses = (Flags & DIGCF_ALLCLASSES) != 0;
  query.interfaces = (Flags & DIGCF_DEVICEINTERFACE) != 0;
  query.presentOnly = (Flags & DIGCF_PRESENT) != 0;
  // Without DIGCF_ALLCLASSES a class GUID is required, since the next line dereferences it.
  if (ClassGuid == nullptr && !query.allClasses) return Refuse(ERROR_INVALID_PARAMETER);
  if (!query.allClasses) query.classGuid = *ClassGuid;
  query.enumerator = Enumerator == nullptr ? L"" : Enumerator;
  // A backslash marks the enumerator as a device instance ID rather than an enumerator name; such
  // a string goes to NodeByInstanceId instead of a tree walk.
  const bool byInstanceId = query.enumerator.find(L'\\') != std::wstring_view::npos;
  // Only interface sets may be narrowed to one device by its instance ID.
  if (byInstanceId && !query.interfaces) return Refuse(ERROR_INVALID_DATA);

  // The TreeAccess lives only for this call, and its session ends when the function returns.
  TreeAccess access;
  auto set = std::make_unique<DeviceInfoSet>();
  if (byInstanceId) {
    const platform::machine::DeviceNode* node = access.NodeByInstanceId(query.enumerator);
    // With DIGCF_PRESENT, a known but absent node is refused the same way as an unknown one.
    if (node == nullptr || (query.presentOnly && !node->present)) {
      return Refuse(ERROR_NO_SUCH_DEVINST);
    }
    set->contents = platform::devices::NodeContents(*node, query);
  } else {
    set->contents = platform::devices::TreeContents(access, query);
  }
  return platform::devices::AddSet(std::move(set));
}

// RemoveSet reports false for a handle with no registered set, which becomes ERROR_INVALID_HANDLE.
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
  // When FindSet fails, this function sets no last error of its own.
  if (!set) return FALSE;
  if (DeviceInfoData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // cbSize must equal the structure's size exactly, so both larger and smaller values are refused.
  if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  const auto& members = set->contents->members;
  // The first index past the end reports ERROR_NO_MORE_ITEMS and ends an enumeration loop; with 3
  // members, index 3 fails.
  if (MemberIndex >= members.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  platform::devices::FillDevInfoData(members[MemberIndex], MemberIndex, *DeviceInfoData);
  return TRUE;
}
