#include "KeptWork.h"

#include <string_view>

#include "DebugPrint.h"
#include "QrxSSD.h"
#include "RegistryOp.h"

CString KeptText(const wchar_t* name) {
  CString text;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Read(name, &text);
  return text;
}

namespace {

void WriteText(const wchar_t* name, const CString& text) {
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Write(name, text.GetString());
}

KeptOwner OwnerOf(const DriveMark& drive) {
  const DriveMark kept = KeptWorkMark();
  if (kept.Binds(drive)) return KeptOwner::This;
  return kept.Name().IsEmpty() ? KeptOwner::Nobody : KeptOwner::Another;
}

}  // namespace

DWORD KeptDeviceState() {
  DWORD state = DEVICE_STATE_IDLE;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(kFlashwrightRegistryKey) || !registry.Read(L"DeviceState", &state)) {
    return DEVICE_STATE_IDLE;
  }
  return state;
}

DriveMark KeptWorkMark() {
  DriveMark mark;
  if (ParseDriveMark(KeptText(kUpdatedDriveMarkValue).GetString(), &mark) &&
      !mark.Name().IsEmpty()) {
    return mark;
  }
  mark = DriveMark{};
  mark.model = KeptText(L"ModeName").Trim();
  mark.serial = KeptText(L"SerialNum").Trim();
  return mark;
}

KeptOwner KeptWorkOwner(const QrxSSD& drive) { return OwnerOf(MarkOf(drive)); }

bool KeptWorkIsFor(const QrxSSD& drive) { return KeptWorkOwner(drive) == KeptOwner::This; }

bool KeptWorkPendsForAnother(const QrxSSD& drive) {
  return KeptDeviceState() != DEVICE_STATE_IDLE && !KeptWorkIsFor(drive);
}

bool ClaimKeptWork(const QrxSSD& drive, const wchar_t* where) {
  const DriveMark own = MarkOf(drive);
  const KeptOwner owner = OwnerOf(own);
  if (owner != KeptOwner::This) {
    if (KeptDeviceState() != DEVICE_STATE_IDLE) {
      DebugPrint(L"%s -> work pending for %s: nothing of %s is kept\n", where,
                 KeptWorkMark().Description().GetString(), own.Description().GetString());
      return false;
    }
    if (owner == KeptOwner::Another) ForgetKeptValues();
  }
  if (KeptText(kUpdatedDriveMarkValue) != own.Text()) WriteText(kUpdatedDriveMarkValue, own.Text());
  return true;
}

void TakeOverKeptWork(const QrxSSD& drive, const wchar_t* where) {
  if (KeptDeviceState() != DEVICE_STATE_IDLE && !KeptWorkIsFor(drive)) {
    DebugPrint(L"%s -> work pending for %s given up for %s\n", where,
               KeptWorkMark().Description().GetString(), MarkOf(drive).Description().GetString());
    {
      RegistryOp registry(HKEY_CURRENT_USER);
      if (registry.OpenKey(kFlashwrightRegistryKey)) {
        (void)registry.Write(L"DeviceState", static_cast<DWORD>(DEVICE_STATE_IDLE));
      }
    }
    ForgetKeptValues();
  }
  (void)ClaimKeptWork(drive, where);
}

void ForgetKeptValues() {
  for (const wchar_t* name : kKeptWorkValues) {
    if (std::wstring_view(name) != L"PackagePath") WriteText(name, CString());
  }
  WriteKeptOtpPadding(0, CString());
}

void WriteKeptOtpPadding(DWORD flag, const CString& flashId) {
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(kFlashwrightRegistryKey)) {
    (void)registry.Write(kOtpUpdatePaddingValue, flag);
    (void)registry.Write(kOtpUpdatePaddingFlashIdValue, flashId.GetString());
  }
}
