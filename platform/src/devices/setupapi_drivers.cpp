// Driver lists of set members (the compatible drivers the tree records).
#include <algorithm>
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

// Both types are accepted, but a member's list is always built from its compatible drivers; the
// type only decides the case with no member.
bool KnownDriverType(DWORD type) { return type == SPDIT_CLASSDRIVER || type == SPDIT_COMPATDRIVER; }

// Copies at most LINE_LEN - 1 characters and always writes a terminator, so a longer text is cut
// short rather than overrunning the field.
void CopyText(WCHAR (&target)[LINE_LEN], const std::wstring& text) {
  const std::size_t count = std::min<std::size_t>(text.size(), LINE_LEN - 1);
  std::memcpy(target, text.data(), count * sizeof(WCHAR));
  target[count] = L'\0';
}

}  // namespace

// Copies the present node's compatible drivers into the member's attachments. The copy then stays
// as it is, even if the tree changes, until it is rebuilt or destroyed.
BOOL SetupDiBuildDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                DWORD DriverType) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  if (!KnownDriverType(DriverType)) return Refuse(ERROR_INVALID_PARAMETER);
  // Compatible drivers belong to a device; there is no set-wide list of them.
  if (DeviceInfoData == nullptr) {
    // A class-driver build with no member succeeds and records nothing, so a later enumeration
    // without a member finds no items.
    return DriverType == SPDIT_COMPATDRIVER ? Refuse(ERROR_INVALID_PARAMETER) : TRUE;
  }
  const platform::devices::SetMember* member = platform::devices::FindMember(*set, DeviceInfoData);
  if (member == nullptr) return FALSE;
  platform::devices::TreeAccess access;
  // The live tree is consulted, so a member that has left the tree since the set was taken fails
  // with ERROR_NO_SUCH_DEVINST.
  const platform::machine::DeviceNode* node = access.PresentNode(member->devInst);
  if (node == nullptr) return Refuse(ERROR_NO_SUCH_DEVINST);
  platform::devices::MemberAttachments& attached = platform::devices::AttachmentsOf(*set, *member);
  attached.drivers = node->compatibleDrivers;
  attached.driversBuilt = true;
  return TRUE;
}

// Enumerates the list copied by SetupDiBuildDriverInfoList; without a build first, every index
// reports ERROR_NO_MORE_ITEMS.
BOOL SetupDiEnumDriverInfoW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                            DWORD DriverType, DWORD MemberIndex,
                            PSP_DRVINFO_DATA_W DriverInfoData) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  if (!KnownDriverType(DriverType) || DriverInfoData == nullptr) {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  const DWORD size = DriverInfoData->cbSize;
  // V1 and V2 sizes are both accepted; the date and version are written only for the V2 size.
  if (size != sizeof(SP_DRVINFO_DATA_V2_W) && size != sizeof(SP_DRVINFO_DATA_V1_W)) {
    return Refuse(ERROR_INVALID_USER_BUFFER);
  }
  if (DeviceInfoData == nullptr) return Refuse(ERROR_NO_MORE_ITEMS);  // no set-wide list
  const platform::devices::SetMember* member = platform::devices::FindMember(*set, DeviceInfoData);
  if (member == nullptr) return FALSE;
  const platform::devices::MemberAttachments& attached =
      platform::devices::AttachmentsOf(*set, *member);
  if (!attached.driversBuilt || MemberIndex >= attached.drivers.size()) {
    return Refuse(ERROR_NO_MORE_ITEMS);
  }
  const platform::machine::DriverInfo& driver = attached.drivers[MemberIndex];
  DriverInfoData->DriverType = DriverType;
  // Reserved holds MemberIndex + 1, for example 1 for the first driver, so it is never 0 after a
  // successful call.
  DriverInfoData->Reserved = MemberIndex + 1;
  CopyText(DriverInfoData->Description, driver.description);
  CopyText(DriverInfoData->MfgName, driver.manufacturer);
  CopyText(DriverInfoData->ProviderName, driver.provider);
  if (size == sizeof(SP_DRVINFO_DATA_V2_W)) {
    // The 64-bit file time is split: its low 32 bits go to dwLowDateTime and its high 32 bits to
    // dwHighDateTime.
    DriverInfoData->DriverDate.dwLowDateTime = static_cast<DWORD>(driver.dateFileTime);
    DriverInfoData->DriverDate.dwHighDateTime = static_cast<DWORD>(driver.dateFileTime >> 32);
    DriverInfoData->DriverVersion = driver.version;
  }
  return TRUE;
}

// Clears the member's list and its built mark; with no member there is no set-wide list to clear,
// so the call just succeeds.
BOOL SetupDiDestroyDriverInfoList(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                  DWORD DriverType) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  if (!KnownDriverType(DriverType)) return Refuse(ERROR_INVALID_PARAMETER);
  if (DeviceInfoData == nullptr) return TRUE;
  const platform::devices::SetMember* member = platform::devices::FindMember(*set, DeviceInfoData);
  if (member == nullptr) return FALSE;
  platform::devices::MemberAttachments& attached = platform::devices::AttachmentsOf(*set, *member);
  attached.drivers.clear();
  attached.driversBuilt = false;
  return TRUE;
}
