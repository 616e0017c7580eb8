#include "SetAsideWork.h"

#include <string_view>

#include "DebugPrint.h"
#include "DeviceState.h"
#include "KeptWork.h"
#include "RegistryOp.h"

namespace {

// The text values that go with the work.
bool GoesWithTheWork(std::wstring_view name) {
  return name != L"PackagePath" && name != L"RebootTimes";
}

CString SubKey(const CString& keyName) { return CString(kSetAsideWorkKey) + L"\\" + keyName; }

// Copies the work's values from the key `from` to the key `to`; false when a
// write failed.
bool CopyWork(const CString& from, const CString& to) {
  RegistryOp source(HKEY_CURRENT_USER);
  RegistryOp target(HKEY_CURRENT_USER);
  if (!source.OpenKey(from) || !target.OpenKey(to)) return false;
  bool written = true;
  for (const wchar_t* name : kKeptWorkValues) {
    if (!GoesWithTheWork(name)) continue;
    CString text;
    (void)source.Read(name, &text);
    written = target.Write(name, text.GetString()) && written;
  }
  DWORD flag = 0;
  CString flashId;
  if (!source.Read(kOtpUpdatePaddingValue, &flag)) flag = 0;
  (void)source.Read(kOtpUpdatePaddingFlashIdValue, &flashId);
  written = target.Write(kOtpUpdatePaddingValue, flag) && written;
  written = target.Write(kOtpUpdatePaddingFlashIdValue, flashId.GetString()) && written;
  return written;
}

std::optional<SetAsideWork> ReadSetAside(const CString& keyName) {
  RegistryOp registry(HKEY_CURRENT_USER);
  SetAsideWork work;
  work.keyName = keyName;
  CString markText;
  if (!registry.OpenExistingKey(SubKey(keyName)) || !registry.Read(L"DeviceState", &work.state) ||
      work.state == DEVICE_STATE_IDLE || !registry.Read(kUpdatedDriveMarkValue, &markText) ||
      !ParseDriveMark(markText.GetString(), &work.mark)) {
    return std::nullopt;
  }
  return work;
}

std::vector<SetAsideWork> AllSetAside() {
  std::vector<CString> names;
  {
    // Looking creates nothing: most runs have nothing set aside.
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenExistingKey(kSetAsideWorkKey)) names = registry.SubKeyNames();
  }
  std::vector<SetAsideWork> works;
  for (const CString& name : names) {
    if (auto work = ReadSetAside(name)) works.push_back(*work);
  }
  return works;
}

}  // namespace

std::optional<SetAsideWork> SetAsideKeptWork(const wchar_t* where) {
  const DWORD state = KeptDeviceState();
  const DriveMark mark = KeptWorkMark();
  const CString keyName = MarkKeyName(mark);
  bool kept = CopyWork(kFlashwrightRegistryKey, SubKey(keyName));
  {
    // The state last: a key without it holds no work.
    RegistryOp registry(HKEY_CURRENT_USER);
    kept = kept && registry.OpenKey(SubKey(keyName)) &&
           registry.Write(kUpdatedDriveMarkValue, mark.Text().GetString()) &&
           registry.Write(L"DeviceState", state);
  }
  if (!kept) {
    DebugPrint(L"%s -> work pending for %s not set aside\n", where,
               mark.DescriptionWithPlace().GetString());
    return std::nullopt;
  }
  WriteKeptDeviceState(DEVICE_STATE_IDLE);
  ForgetKeptValues();
  DebugPrint(L"%s -> work pending for %s set aside (state %lu)\n", where,
             mark.DescriptionWithPlace().GetString(), state);
  return SetAsideWork{keyName, mark, state};
}

std::optional<SetAsideWork> SetAsideWorkOf(const std::vector<DriveMark>& listed, int self) {
  for (const SetAsideWork& work : AllSetAside()) {
    if (ChooseListedDrive(work.mark, listed).entry == self) return work;
  }
  return std::nullopt;
}

std::optional<std::pair<int, SetAsideWork>> FirstListedSetAsideWork(
    const std::vector<DriveMark>& listed) {
  std::optional<std::pair<int, SetAsideWork>> first;
  for (const SetAsideWork& work : AllSetAside()) {
    const int entry = ChooseListedDrive(work.mark, listed).entry;
    if (entry != kNoListedEntry && (!first || entry < first->first)) first.emplace(entry, work);
  }
  return first;
}

bool BringBackSetAsideWork(const SetAsideWork& work, const wchar_t* where) {
  if (!CopyWork(SubKey(work.keyName), kFlashwrightRegistryKey)) return false;
  WriteKeptDeviceState(work.state);
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenExistingKey(kSetAsideWorkKey)) (void)registry.DeleteKeyTree(work.keyName);
  }
  DebugPrint(L"%s -> work set aside for %s back (state %lu)\n", where,
             work.mark.DescriptionWithPlace().GetString(), work.state);
  return true;
}

void ForgetSetAsideWork(const DriveMark& mark) {
  const CString keyName = MarkKeyName(mark);
  if (!ReadSetAside(keyName)) return;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenExistingKey(kSetAsideWorkKey)) (void)registry.DeleteKeyTree(keyName);
}
