// Device interfaces of a set and their paths.
#include <cstring>

#include "device_info_set.h"
#include "setupapi.h"
#include "tree_access.h"
#include "win/base.h"

namespace {

BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

// Counts, in the set's interface order, only interfaces of the requested class, and of one member
// when DeviceInfoData is given. It returns match number MemberIndex; for example, MemberIndex 1
// skips the first match and returns the second.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                 const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                 PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr) {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return Refuse(ERROR_INVALID_USER_BUFFER);
  }
  DWORD onlyDevice = 0;
  if (DeviceInfoData != nullptr) {
    const platform::devices::SetMember* member =
        platform::devices::FindMember(*set, DeviceInfoData);
    if (member == nullptr) return FALSE;
    onlyDevice = member->devInst;
  }
  platform::devices::TreeAccess access;
  DWORD seen = 0;
  const auto& interfaces = set->contents->interfaces;
  for (std::size_t i = 0; i < interfaces.size(); ++i) {
    const platform::devices::SetInterface& iface = interfaces[i];
    if (!IsEqualGUID(iface.interfaceClass, *InterfaceClassGuid)) continue;
    if (onlyDevice != 0 && iface.devInst != onlyDevice) continue;
    // seen is compared before it is incremented, so the test passes exactly when this match is
    // number MemberIndex counting from 0.
    if (seen++ != MemberIndex) continue;
    // Activity comes from the live tree: an interface whose device has gone or is disabled is
    // reported as SPINT_REMOVED, though it stays in the snapshot.
    const platform::machine::DeviceNode* node = access.PresentNode(iface.devInst);
    DeviceInterfaceData->InterfaceClassGuid = iface.interfaceClass;
    DeviceInterfaceData->Flags = node != nullptr && !node->disabled ? SPINT_ACTIVE : SPINT_REMOVED;
    // Reserved stores the 1-based position in the whole interfaces vector, not among the matches,
    // so SetupDiGetDeviceInterfaceDetailW can index it directly.
    DeviceInterfaceData->Reserved = i + 1;
    return TRUE;
  }
  return Refuse(ERROR_NO_MORE_ITEMS);
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet,
                                      PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                      DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                      PSP_DEVINFO_DATA DeviceInfoData) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  if (DeviceInterfaceData == nullptr) return Refuse(ERROR_INVALID_PARAMETER);
  if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return Refuse(ERROR_INVALID_USER_BUFFER);
  }
  const ULONG_PTR index = DeviceInterfaceData->Reserved;
  const platform::devices::SetContents& contents = *set->contents;
  // A Reserved of 0, which a successful enumeration never writes, or one past this set's
  // interfaces is refused.
  if (index == 0 || index > contents.interfaces.size()) return Refuse(ERROR_INVALID_PARAMETER);
  const platform::devices::SetInterface& iface = contents.interfaces[index - 1];

  // kPathAt is the byte offset of DevicePath, so a path of n characters needs kPathAt + (n + 1) *
  // sizeof(WCHAR) bytes.
  constexpr DWORD kPathAt = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
  // A null buffer with size 0 is the size query: it goes on to report RequiredSize and then fails
  // with ERROR_INSUFFICIENT_BUFFER.
  if (DeviceInterfaceDetailData == nullptr) {
    if (DeviceInterfaceDetailDataSize != 0) return Refuse(ERROR_INVALID_USER_BUFFER);
  } else {
    // A given buffer must hold at least the header plus one WCHAR, and its cbSize must be the
    // structure's fixed size, not the buffer's size.
    if (DeviceInterfaceDetailDataSize < kPathAt + sizeof(WCHAR) ||
        DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
      return Refuse(ERROR_INVALID_USER_BUFFER);
    }
  }
  if (DeviceInfoData != nullptr && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) {
    return Refuse(ERROR_INVALID_USER_BUFFER);
  }
  // For example, with kPathAt 4 and a two-byte WCHAR, a 40-character path needs 4 + 41 * 2 = 86
  // bytes.
  const auto required = static_cast<DWORD>(kPathAt + (iface.path.size() + 1) * sizeof(WCHAR));
  if (RequiredSize != nullptr) *RequiredSize = required;
  // DeviceInfoData and RequiredSize are filled before the size check, so even a size query returns
  // the owning member.
  if (DeviceInfoData != nullptr) {
    // Every interface of the set belongs to one of its members.
    const std::size_t member = contents.memberIndex.at(iface.devInst);
    // The member's 0-based index is passed, and FillDevInfoData stores it plus one in Reserved.
    platform::devices::FillDevInfoData(contents.members[member], member, *DeviceInfoData);
  }
  if (DeviceInterfaceDetailDataSize < required) return Refuse(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(DeviceInterfaceDetailData->DevicePath, iface.path.c_str(),
              (iface.path.size() + 1) * sizeof(WCHAR));
  return TRUE;
}
