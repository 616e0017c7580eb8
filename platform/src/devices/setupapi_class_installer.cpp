// The class installer's property change: enabling and disabling devices,
// and the install flags that tell the caller a restart is needed.
#include <cstring>

#include "device_info_set.h"
#include "setupapi.h"
#include "tree_access.h"
#include "win/base.h"

namespace {

// Sets the last error and returns FALSE, so each check can fail in one statement.
BOOL Refuse(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Accepts the codes from DICS_ENABLE to DICS_STOP inclusive, which covers every case the switch in
// SetupDiCallClassInstaller handles, DICS_PROPCHANGE included.
bool KnownStateChange(DWORD change) { return change >= DICS_ENABLE && change <= DICS_STOP; }

bool KnownScope(DWORD scope) {
  return scope == DICS_FLAG_GLOBAL || scope == DICS_FLAG_CONFIGSPECIFIC ||
         scope == DICS_FLAG_CONFIGGENERAL;
}

}  // namespace

// Stores property-change parameters either on one member, when DeviceInfoData is given, or for the
// whole set; SetupDiCallClassInstaller later prefers the member's over the set's.
BOOL SetupDiSetClassInstallParamsW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                   PSP_CLASSINSTALL_HEADER ClassInstallParams,
                                   DWORD ClassInstallParamsSize) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  platform::devices::MemberAttachments* attached = nullptr;
  if (DeviceInfoData != nullptr) {
    const platform::devices::SetMember* member =
        platform::devices::FindMember(*set, DeviceInfoData);
    if (member == nullptr) return FALSE;
    attached = &platform::devices::AttachmentsOf(*set, *member);
  }
  // slot refers into the set's own storage, so assigning or resetting it below changes what later
  // calls on this set see.
  auto& slot = attached != nullptr ? attached->propChange : set->propChange;
  if (ClassInstallParams == nullptr) {
    if (ClassInstallParamsSize != 0) return Refuse(ERROR_INVALID_PARAMETER);
    slot.reset();  // no parameters: clears them
    return TRUE;
  }
  // cbSize covers only the header, while ClassInstallParamsSize must cover the whole
  // SP_PROPCHANGE_PARAMS; both are checked before anything is copied.
  if (ClassInstallParams->cbSize != sizeof(SP_CLASSINSTALL_HEADER)) {
    return Refuse(ERROR_INVALID_USER_BUFFER);
  }
  if (ClassInstallParams->InstallFunction != DIF_PROPERTYCHANGE ||
      ClassInstallParamsSize != sizeof(SP_PROPCHANGE_PARAMS)) {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  SP_PROPCHANGE_PARAMS params{};
  // The header is the first field of SP_PROPCHANGE_PARAMS, so copying sizeof(params) from the
  // header pointer reads the full structure whose size was just checked.
  std::memcpy(&params, ClassInstallParams, sizeof(params));
  if (!KnownStateChange(params.StateChange) || !KnownScope(params.Scope)) {
    return Refuse(ERROR_INVALID_FLAGS);
  }
  slot = params;
  return TRUE;
}

// Only DIF_PROPERTYCHANGE on one named member is carried out; every other function is refused.
BOOL SetupDiCallClassInstaller(DI_FUNCTION InstallFunction, HDEVINFO DeviceInfoSet,
                               PSP_DEVINFO_DATA DeviceInfoData) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  if (InstallFunction != DIF_PROPERTYCHANGE || DeviceInfoData == nullptr) {
    return Refuse(ERROR_INVALID_PARAMETER);
  }
  const platform::devices::SetMember* member = platform::devices::FindMember(*set, DeviceInfoData);
  if (member == nullptr) return FALSE;
  platform::devices::MemberAttachments& attached = platform::devices::AttachmentsOf(*set, *member);
  // The member's parameters win; with none, the set-wide ones apply, and with neither the call
  // fails.
  const auto& params = attached.propChange ? attached.propChange : set->propChange;
  if (!params) return Refuse(ERROR_NO_CLASSINSTALL_PARAMS);

  // A fresh TreeAccess reads the tree as it is now, not the set's snapshot, so a member that has
  // since gone fails with ERROR_NO_SUCH_DEVINST.
  platform::devices::TreeAccess access;
  if (access.PresentNode(member->devInst) == nullptr) return Refuse(ERROR_NO_SUCH_DEVINST);
  // When the session reports a pending reboot or restart for this device, only those two bits are
  // kept. They are recorded on the member for SetupDiGetDeviceInstallParamsW to report, nothing
  // changes now, and the call still succeeds.
  const DWORD restart =
      access.Session().PropertyChangeFlags(member->devInst) & (DI_NEEDREBOOT | DI_NEEDRESTART);
  if (restart != 0) {
    attached.installFlags |= restart;  // the change waits for the restart
    return TRUE;
  }
  switch (params->StateChange) {
    case DICS_ENABLE:
    // The result of enabling is discarded, so enabling or starting never makes this call fail.
    case DICS_START: (void)access.Session().SetEnabled(member->devInst, true); break;
    case DICS_DISABLE:
    case DICS_STOP:
      // The device is present: only one the system cannot run without stays.
      if (!access.Session().SetEnabled(member->devInst, false)) {
        return Refuse(ERROR_NOT_DISABLEABLE);
      }
      break;
    default: break;  // DICS_PROPCHANGE: the device restarts in place
  }
  return TRUE;
}

// Fills only Flags, from the member's installFlags; with no member given, Flags is 0.
BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                    PSP_DEVINSTALL_PARAMS_W DeviceInstallParams) {
  auto set = platform::devices::FindSet(DeviceInfoSet);
  if (!set) return FALSE;
  DWORD installFlags = 0;
  if (DeviceInfoData != nullptr) {
    const platform::devices::SetMember* member =
        platform::devices::FindMember(*set, DeviceInfoData);
    if (member == nullptr) return FALSE;
    // AttachmentsOf makes an empty entry on first use, so a member never passed to the class
    // installer reads 0.
    installFlags = platform::devices::AttachmentsOf(*set, *member).installFlags;
  }
  // The member is resolved first, so a bad DeviceInfoData is reported ahead of a null or wrongly
  // sized DeviceInstallParams.
  if (DeviceInstallParams == nullptr) return Refuse(ERROR_INVALID_PARAMETER);
  if (DeviceInstallParams->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W)) {
    return Refuse(ERROR_INVALID_USER_BUFFER);
  }
  // Everything after cbSize is zeroed, so the caller's cbSize stays and every other field reads 0
  // apart from Flags.
  std::memset(reinterpret_cast<BYTE*>(DeviceInstallParams) + sizeof(DWORD), 0,
              sizeof(SP_DEVINSTALL_PARAMS_W) - sizeof(DWORD));
  DeviceInstallParams->Flags = installFlags;
  return TRUE;
}
