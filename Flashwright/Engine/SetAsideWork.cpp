#include "SetAsideWork.h"

#include <string_view>

#include "DebugPrint.h"
#include "DeviceState.h"
#include "RegistryOp.h"

namespace {

// The text values that go with the work: not the package path, which names
// the program, nor the counts of starts, which start again when it is back.
bool GoesWithTheWork(const wchar_t* name) {
  return std::wstring_view(name) != L"PackagePath" && !IsKeptWaitCount(name);
}

CString SubKey(const CString& keyName) { return CString(kSetAsideWorkKey) + L"\\" + keyName; }

// Writes what goes with the work of `record` under the key `to`, all but
// its state; false when a write failed.
bool WriteWorkValues(const KeptRecord& record, const CString& to) {
  RegistryOp target(HKEY_CURRENT_USER);
  if (!target.OpenKey(to)) return false;
  bool written = true;
  for (size_t i = 0; i < record.texts.size(); ++i) {
    if (!GoesWithTheWork(kKeptWorkValues[i])) continue;
    written = target.Write(kKeptWorkValues[i], record.texts[i].GetString()) && written;
  }
  written = target.Write(kOtpUpdatePaddingValue, record.otpPadding) && written;
  written = target.Write(kOtpUpdatePaddingFlashIdValue, record.otpFlashId.GetString()) && written;
  return written;
}

void DeleteSetAsideKey(const CString& keyName) {
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenExistingKey(kSetAsideWorkKey)) (void)registry.DeleteKeyTree(keyName);
}

// Whether `copy` is a copy of `work`: the same identity, or for a copy an
// earlier version set aside, which kept none, the same mark (or, for a mark
// kept without its place, the same name of a drive whose name is its own).
bool SameWork(const KeptRecord& copy, const KeptRecord& work) {
  if (!copy.workId.IsEmpty()) return copy.workId == work.workId;
  if (work.NamesNoDrive()) return false;
  if (copy.mark.Text() == work.mark.Text()) return true;
  return copy.mark.instance.IsEmpty() && !copy.mark.serial.IsEmpty() && !work.placeBinds &&
         copy.mark.Name() == work.mark.Name();
}

// The names of the set-aside keys. Looking creates nothing: most runs have
// nothing set aside.
std::vector<CString> SetAsideKeyNames() {
  RegistryOp registry(HKEY_CURRENT_USER);
  return registry.OpenExistingKey(kSetAsideWorkKey) ? registry.SubKeyNames()
                                                    : std::vector<CString>{};
}

// Every key that holds set-aside work. A key that holds no work (a move
// stopped before its state), and a copy of the work the program's key holds
// pending (a move stopped after it), go as they are met.
std::vector<SetAsideWork> AllSetAside() {
  const std::vector<CString> names = SetAsideKeyNames();
  if (names.empty()) return {};
  const KeptRecord kept = ReadKeptRecord();
  std::vector<SetAsideWork> works;
  for (const CString& name : names) {
    SetAsideWork work{name, ReadKeptRecord(SubKey(name))};
    if (!work.record.Pending() || (kept.Pending() && SameWork(work.record, kept))) {
      DebugPrint(
          L"%s -> %s: %s\n", L"SetAsideWork", name.GetString(),
          work.record.Pending() ? L"a copy of the work pending, removed" : L"no work, removed");
      DeleteSetAsideKey(name);
      continue;
    }
    works.push_back(work);
  }
  return works;
}

// The set-aside work's choice among `listed`; a list that shows its name
// shared binds it to its place from now on.
ListedChoice ChooseFor(const SetAsideWork& work, const std::vector<DriveMark>& listed) {
  const ListedChoice choice = work.record.Choose(listed);
  NoteSharedName(work.record, choice, SubKey(work.keyName));
  return choice;
}

}  // namespace

std::optional<SetAsideWork> MoveKeptWorkAside(const DriveMark& by, const wchar_t* where) {
  KeptRecord record = ReadKeptRecord();
  if (!record.Pending()) return std::nullopt;
  if (record.workId.IsEmpty()) {
    // Work kept before works had an identity gets one before it has a copy.
    record.workId = NewWorkId();
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kFlashwrightRegistryKey)) {
      (void)registry.Write(kKeptWorkIdValue, record.workId.GetString());
    }
    record.SetValue(kKeptWorkIdValue, record.workId);
  }
  const CString keyName = record.workId;
  bool kept = WriteWorkValues(record, SubKey(keyName));
  {
    // The state last: a key without it holds no work.
    RegistryOp registry(HKEY_CURRENT_USER);
    kept = kept && registry.OpenKey(SubKey(keyName)) &&
           registry.Write(kSetAsideByValue, by.Text().GetString()) &&
           registry.Write(L"DeviceState", record.state);
  }
  const CString named = record.Named();
  if (!kept) {
    DebugPrint(L"%s -> work pending for %s not set aside\n", where, named.GetString());
    return std::nullopt;
  }
  ForgetKeptWork(false);
  DebugPrint(L"%s -> work pending for %s set aside (state %lu)\n", where, named.GetString(),
             record.state);
  record.setAsideBy = by;
  return SetAsideWork{keyName, record};
}

bool MoveSetAsideWorkBack(const SetAsideWork& work, const wchar_t* where) {
  KeptRecord record = work.record;
  if (record.workId.IsEmpty()) {
    // Work an earlier version set aside gets its identity in its own key
    // first: from here both copies carry it, and the end of the work finds
    // the one a stop may leave behind.
    record.workId = NewWorkId();
    record.SetValue(kKeptWorkIdValue, record.workId);
    RegistryOp registry(HKEY_CURRENT_USER);
    if (!registry.OpenExistingKey(SubKey(work.keyName)) ||
        !registry.Write(kKeptWorkIdValue, record.workId.GetString())) {
      return false;
    }
  }
  if (!WriteWorkValues(record, kFlashwrightRegistryKey)) return false;
  RestartKeptWaitCounts();
  WriteKeptDeviceState(work.record.state);
  DeleteSetAsideKey(work.keyName);
  DebugPrint(L"%s -> work set aside for %s back (state %lu)\n", where,
             work.record.Named().GetString(), work.record.state);
  return true;
}

std::optional<SetAsideWork> SetAsideWorkFor(const std::vector<DriveMark>& listed, int self) {
  for (const SetAsideWork& work : AllSetAside()) {
    if (!work.record.NamesNoDrive() && ChooseFor(work, listed).entry == self) return work;
  }
  return std::nullopt;
}

std::optional<std::pair<int, SetAsideWork>> FirstListedSetAsideWork(
    const std::vector<DriveMark>& listed) {
  std::optional<std::pair<int, SetAsideWork>> first;
  for (const SetAsideWork& work : AllSetAside()) {
    if (work.record.NamesNoDrive()) continue;
    const int entry = ChooseFor(work, listed).entry;
    if (entry != kNoListedEntry && (!first || entry < first->first)) first.emplace(entry, work);
  }
  return first;
}

std::optional<KeptRecord> SetAsideWorkMarked(const CString& markText) {
  for (const CString& name : SetAsideKeyNames()) {
    KeptRecord work = ReadKeptRecord(SubKey(name));
    if (work.Pending() && work.mark.Text() == markText) return work;
  }
  return std::nullopt;
}

std::optional<SetAsideWork> NamelessSetAsideWorkFor(const DriveMark& drive) {
  for (const SetAsideWork& work : AllSetAside()) {
    if (work.record.NamesNoDrive() && work.record.setAsideBy.Text() != drive.Text()) return work;
  }
  return std::nullopt;
}

void ForgetSetAsideCopies(const KeptRecord& ended) {
  std::vector<CString> names;
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenExistingKey(kSetAsideWorkKey)) names = registry.SubKeyNames();
  }
  for (const CString& name : names) {
    if (SameWork(ReadKeptRecord(SubKey(name)), ended)) DeleteSetAsideKey(name);
  }
}
