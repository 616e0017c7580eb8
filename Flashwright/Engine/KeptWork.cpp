#include "KeptWork.h"

#include <string_view>

#include "DebugPrint.h"
#include "OperationOwner.h"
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

// The values a record without a mark holds that tell a person which work it
// is, in the order the window names them.
constexpr const wchar_t* kRecordNames[] = {L"nandType", L"config", L"FwVerFile", L"FwVerDevice"};

}  // namespace

std::vector<DriveMark> ListedMarks(const OperationWorker* worker) {
  std::vector<DriveMark> marks;
  for (int i = 0; worker != nullptr && i < worker->m_nDeviceCount; ++i) {
    const QrxSSD* device = worker->DeviceAt(i);
    if (device == nullptr) break;
    marks.push_back(MarkOf(*device));
  }
  return marks;
}

DriveListing ListingFor(const QrxSSD& drive, const OperationWorker* worker) {
  DriveListing listing{ListedMarks(worker)};
  for (int i = 0; i < static_cast<int>(listing.marks.size()); ++i) {
    if (worker->DeviceAt(i) == &drive) listing.self = i;
  }
  if (listing.self == kNoListedEntry) {
    listing.self = static_cast<int>(listing.marks.size());
    listing.marks.push_back(MarkOf(drive));
  }
  return listing;
}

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

int KeptWorkEntry(const std::vector<DriveMark>& listed) {
  return ChooseListedDrive(KeptWorkMark(), listed).entry;
}

CString KeptWorkDescription(const std::vector<DriveMark>& listed) {
  const DriveMark kept = KeptWorkMark();
  if (!kept.Name().IsEmpty()) {
    return ChooseListedDrive(kept, listed).shared ? kept.DescriptionWithPlace()
                                                  : kept.Description();
  }
  if (!kept.model.IsEmpty()) return kept.model;
  // A record of an earlier version that kept neither: what it holds.
  CString text;
  text.Format(L"DeviceState %lu", KeptDeviceState());
  for (const wchar_t* name : kRecordNames) {
    const CString value = KeptText(name).Trim();
    if (!value.IsEmpty()) text += CString(L", ") + name + L" " + value;
  }
  return text;
}

KeptOwner KeptWorkOwner(const DriveListing& listing) {
  const DriveMark kept = KeptWorkMark();
  if (ChooseListedDrive(kept, listing.marks).entry == listing.self) return KeptOwner::This;
  // Values that name no drive, where no listed drive alone can take them
  // and no work is pending, are no drive's: a drive that claims them
  // starts anew.
  if (kept.Name().IsEmpty() && KeptDeviceState() == DEVICE_STATE_IDLE) return KeptOwner::Nobody;
  return KeptOwner::Another;
}

bool KeptWorkIsFor(const DriveListing& listing) {
  return KeptWorkOwner(listing) == KeptOwner::This;
}

bool KeptWorkPendsForAnother(const DriveListing& listing) {
  return KeptDeviceState() != DEVICE_STATE_IDLE && !KeptWorkIsFor(listing);
}

bool ClaimKeptWork(const DriveListing& listing, const wchar_t* where) {
  const DriveMark& own = listing.marks[static_cast<size_t>(listing.self)];
  if (KeptWorkOwner(listing) != KeptOwner::This) {
    if (KeptDeviceState() != DEVICE_STATE_IDLE) {
      DebugPrint(L"%s -> work pending for %s: nothing of %s is kept\n", where,
                 KeptWorkDescription(listing.marks).GetString(),
                 own.DescriptionWithPlace().GetString());
      return false;
    }
    ForgetKeptValues();
  }
  if (KeptText(kUpdatedDriveMarkValue) != own.Text()) WriteText(kUpdatedDriveMarkValue, own.Text());
  return true;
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

void WriteKeptDeviceState(DWORD state) {
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Write(L"DeviceState", state);
}
