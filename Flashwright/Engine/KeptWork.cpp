#include "KeptWork.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>

#include "DebugPrint.h"
#include "OperationOwner.h"
#include "QrxSSD.h"
#include "RegistryOp.h"
#include "SerialNumRange.h"

namespace {

void WriteText(const wchar_t* name, const CString& text) {
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Write(name, text.GetString());
}

// The values a record without a mark holds that tell a person which work it
// is, in the order the window names them.
constexpr const wchar_t* kRecordNames[] = {L"nandType", L"config", L"FwVerFile", L"FwVerDevice"};

constexpr wchar_t kPlaceBinds[] = L"1";

// Whether the drive of `own` may have its name shared with another: a
// listed drive reports it as well, it has no serial number, or the
// configuration gives every drive of the line one serial number.
bool NameMayBeShared(const DriveListing& listing, const DriveMark& own) {
  if (own.serial.IsEmpty() || SerialNumFixed != 0) return true;
  for (int i = 0; i < static_cast<int>(listing.marks.size()); ++i) {
    if (i != listing.self && own.ReportsName(listing.marks[static_cast<size_t>(i)])) return true;
  }
  return false;
}

// The recovery texts by the names the registry keeps them under, in the
// order the update record names them.
std::array<std::pair<const wchar_t*, CString*>, 7> RecoveryFields(KeptRecoveryTexts& texts) {
  return {{{L"SerialNum", &texts.serialNum},
           {L"DriverName", &texts.driverName},
           {L"nandType", &texts.nandType},
           {L"config", &texts.config},
           {L"FwVerFile", &texts.fwVerFile},
           {L"PackagePath", &texts.packagePath},
           {L"FwVerDevice", &texts.fwVerDevice}}};
}

size_t IndexOfKeptValue(const wchar_t* name) {
  size_t i = 0;
  while (i < std::size(kKeptWorkValues) && std::wstring_view(kKeptWorkValues[i]) != name) ++i;
  return i;
}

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
  DriveListing listing;
  listing.marks = ListedMarks(worker);
  for (int i = 0; i < static_cast<int>(listing.marks.size()); ++i) {
    if (worker->DeviceAt(i) == &drive) listing.self = i;
  }
  if (listing.self == kNoListedEntry) {
    listing.self = static_cast<int>(listing.marks.size());
    listing.marks.push_back(MarkOf(drive));
  }
  if (worker != nullptr) listing.holder = worker->m_keptWorkHold.Holder();
  return listing;
}

CString KeptRecord::Value(const wchar_t* name) const {
  const size_t i = IndexOfKeptValue(name);
  return i < texts.size() ? texts[i] : CString();
}

void KeptRecord::SetValue(const wchar_t* name, const CString& text) {
  const size_t i = IndexOfKeptValue(name);
  if (i < texts.size()) texts[i] = text;
}

CString KeptRecord::Description(const std::vector<DriveMark>& listed) const {
  if (!NamesNoDrive() && !Choose(listed).boundByPlace) return mark.Description();
  return Named();
}

CString KeptRecord::Named() const {
  if (!NamesNoDrive()) return mark.DescriptionWithPlace();
  if (!mark.model.IsEmpty()) return mark.model;
  // A record of an earlier version that kept neither: what it holds.
  CString text;
  text.Format(L"DeviceState %lu", state);
  for (const wchar_t* name : kRecordNames) {
    const CString value = CString(Value(name)).Trim();
    if (!value.IsEmpty()) text += CString(L", ") + name + L" " + value;
  }
  return text;
}

KeptOwner KeptRecord::Owner(const DriveListing& listing) const {
  if (Choose(listing.marks).entry == listing.self) return KeptOwner::This;
  // Values that name no drive, where no listed drive alone can take them
  // and no work is pending, are no drive's: a drive that claims them
  // starts anew.
  if (NamesNoDrive() && !Pending()) return KeptOwner::Nobody;
  return KeptOwner::Another;
}

KeptRecord ReadKeptRecord(const CString& key) {
  KeptRecord record;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (!registry.OpenExistingKey(key)) return record;
  // Only the values the key holds are read: a record without some of them
  // (a first start, a record of an earlier version) is no failure to log.
  std::vector<CString> present;
  (void)registry.ListValueNames(&present);
  const auto holds = [&present](const wchar_t* name) {
    return std::any_of(present.begin(), present.end(),
                       [name](const CString& each) { return each.CompareNoCase(name) == 0; });
  };
  record.stateKept = holds(L"DeviceState") && registry.Read(L"DeviceState", &record.state);
  if (!record.stateKept) record.state = DEVICE_STATE_IDLE;
  for (size_t i = 0; i < record.texts.size(); ++i) {
    // The counts of starts are numbers the record does not carry.
    const wchar_t* name = kKeptWorkValues[i];
    if (!IsKeptWaitCount(name) && holds(name)) (void)registry.Read(name, &record.texts[i]);
  }
  if (holds(kOtpUpdatePaddingValue) && !registry.Read(kOtpUpdatePaddingValue, &record.otpPadding)) {
    record.otpPadding = 0;
  }
  if (holds(kOtpUpdatePaddingFlashIdValue)) {
    (void)registry.Read(kOtpUpdatePaddingFlashIdValue, &record.otpFlashId);
  }
  CString setAsideBy;
  if (holds(kSetAsideByValue) && registry.Read(kSetAsideByValue, &setAsideBy)) {
    (void)ParseDriveMark(setAsideBy.GetString(), &record.setAsideBy);
  }
  record.placeBinds = record.Value(kBoundByPlaceValue) == kPlaceBinds;
  record.workId = record.Value(kKeptWorkIdValue);
  if (!ParseDriveMark(record.Value(kUpdatedDriveMarkValue).GetString(), &record.mark) ||
      record.mark.Name().IsEmpty()) {
    record.mark = DriveMark{};
    record.mark.model = CString(record.Value(L"ModeName")).Trim();
    record.mark.serial = CString(record.Value(L"SerialNum")).Trim();
  }
  return record;
}

KeptRecoveryTexts KeptRecord::Recovery() const {
  KeptRecoveryTexts recovery;
  for (const auto& [name, text] : RecoveryFields(recovery)) *text = Value(name);
  return recovery;
}

void WriteKeptValues(std::initializer_list<KeptWrite> writes) {
  RegistryOp registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(kFlashwrightRegistryKey)) return;
  for (const KeptWrite& write : writes) {
    CString stored;
    if (write.keepsStored && registry.Read(write.name, &stored) && !stored.IsEmpty()) continue;
    (void)registry.Write(write.name, write.text.GetString());
  }
}

void WriteKeptRecovery(const KeptRecoveryTexts& texts) {
  KeptRecoveryTexts copy = texts;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(kFlashwrightRegistryKey)) return;
  for (const auto& [name, text] : RecoveryFields(copy)) {
    if (!text->IsEmpty()) (void)registry.Write(name, text->GetString());
  }
}

bool IsKeptWaitCount(const wchar_t* name) {
  const std::wstring_view value = name;
  return value == kRebootTimesValue || value == kResumeFailTimesValue;
}

KeptWaitCounted CountKeptWait(const wchar_t* count, int limit) {
  RegistryOp registry(HKEY_CURRENT_USER);
  const BOOL open = registry.OpenKey(kFlashwrightRegistryKey);
  int times = 0;
  KeptWaitCounted counted;
  counted.before = open && registry.Read(count, &times) ? times : 0;
  if (counted.before >= limit) return counted;
  counted.counted = true;
  if (open) (void)registry.Write(count, static_cast<DWORD>(counted.before + 1));
  return counted;
}

void RestartKeptWaitCounts() {
  WriteText(kRebootTimesValue, CString());
  WriteText(kResumeFailTimesValue, CString());
}

void RestartKeptAbsenceCount() {
  RegistryOp registry(HKEY_CURRENT_USER);
  int times = 0;
  if (registry.OpenExistingKey(kFlashwrightRegistryKey) &&
      registry.Read(kRebootTimesValue, &times) && times != 0) {
    (void)registry.Write(kRebootTimesValue, L"");
  }
}

bool ClaimKeptWork(const DriveListing& listing, const wchar_t* where) {
  const DriveMark& own = listing.marks[static_cast<size_t>(listing.self)];
  if (listing.holder && listing.holder->Text() != own.Text()) {
    DebugPrint(L"%s -> the request of %s holds the kept work: nothing of %s is kept\n", where,
               listing.holder->DescriptionWithPlace().GetString(),
               own.DescriptionWithPlace().GetString());
    return false;
  }
  const KeptRecord record = ReadKeptRecord();
  const bool ownAlready = record.Owner(listing) == KeptOwner::This;
  if (!ownAlready) {
    if (record.Pending()) {
      DebugPrint(L"%s -> work pending for %s: nothing of %s is kept\n", where,
                 record.Description(listing.marks).GetString(),
                 own.DescriptionWithPlace().GetString());
      return false;
    }
    EmptyKeptValues(false);
  }
  // The work keeps its identity while it lasts; a record of an earlier
  // version gets one the first time it is claimed.
  if (!ownAlready || record.workId.IsEmpty()) WriteText(kKeptWorkIdValue, NewWorkId());
  const bool placeBinds = (ownAlready && record.placeBinds) || NameMayBeShared(listing, own);
  if (placeBinds && !(ownAlready && record.placeBinds)) WriteText(kBoundByPlaceValue, kPlaceBinds);
  if (!ownAlready || record.Value(kUpdatedDriveMarkValue) != own.Text()) {
    WriteText(kUpdatedDriveMarkValue, own.Text());
  }
  return true;
}

void MarkNamelessWorkFor(const DriveListing& listing) {
  const DriveMark& own = listing.marks[static_cast<size_t>(listing.self)];
  if (NameMayBeShared(listing, own)) WriteText(kBoundByPlaceValue, kPlaceBinds);
  WriteText(kUpdatedDriveMarkValue, own.Text());
}

void NoteSharedName(const KeptRecord& record, const ListedChoice& choice, const CString& key) {
  if (!choice.sharedNow || record.placeBinds || record.NamesNoDrive()) return;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenExistingKey(key)) (void)registry.Write(kBoundByPlaceValue, kPlaceBinds);
}

void EmptyKeptValues(bool withPackagePath) {
  for (const wchar_t* name : kKeptWorkValues) {
    if (!withPackagePath && std::wstring_view(name) == L"PackagePath") continue;
    // The key is opened anew for each value, as the program always did.
    WriteText(name, CString());
  }
  WriteKeptOtpPadding(0, CString());
}

void ForgetKeptWork(bool withPackagePath) {
  WriteKeptDeviceState(DEVICE_STATE_IDLE);
  EmptyKeptValues(withPackagePath);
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

CString NewWorkId() {
  // The machine's time to 100 ns, the process and a count of this run's
  // identities: no two works of the machine share one.
  static std::mutex mutex;
  static unsigned given = 0;
  const std::lock_guard lock(mutex);
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  CString id;
  id.Format(L"%08lX%08lX-%lX-%X", now.dwHighDateTime, now.dwLowDateTime, ::GetCurrentProcessId(),
            ++given);
  return id;
}
