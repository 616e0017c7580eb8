// The work the program keeps in the registry across a power cycle, and the
// drive it belongs to. The resume point ("DeviceState") and the values kept
// beside it - the LLF recovery set, the driver the drive ran under, the QC1500
// line's OTP padding flag, the version an update waits for and the count of
// its checks - are one drive's: the drive whose mark "UpdatedDriveMark" holds.
// They are read as one record (KeptRecord), once per decision. Which listed
// drive the record is for, the whole list decides (ChooseListedDrive):
// pending work resumes only on that drive, the values are read only for it,
// and a drive's values are written only once they are its own. Work another
// drive's flow takes the place of is set aside for its drive, not lost
// (SetAsideWork.h).
#pragma once

#include <afxstr.h>
#include <windows.h>

#include <array>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <vector>

#include "DeviceState.h"
#include "DriveMark.h"

class OperationWorker;
class QrxSSD;

// REG_SZ: "1" when the drive's name was not known to be its own when its
// work was kept, or since (another listed drive reported it, it has no
// serial number, or the configuration gives every drive one): then only its
// place tells it, for as long as the work lasts.
inline constexpr wchar_t kBoundByPlaceValue[] = L"UpdatedDriveBoundByPlace";
// REG_SZ: the work's identity, given when the work is first kept for its
// drive and carried by every copy of it (a key it is set aside in), so
// that the end of the work finds every copy whatever its mark became.
inline constexpr wchar_t kKeptWorkIdValue[] = L"KeptWorkId";

// REG_SZ, in a key set-aside work is kept in (SetAsideWork.h): the mark of
// the drive whose flow set the work aside.
inline constexpr wchar_t kSetAsideByValue[] = L"SetAsideBy";

// REG_DWORD: the starts that found the pending work's drive absent, or (a
// check after the restart) did not see the new version on it.
inline constexpr wchar_t kRebootTimesValue[] = L"RebootTimes";
// REG_DWORD: the starts whose resumed flow could not go on on its listed
// drive (its package or configuration could not be read, its driver not
// switched, ...).
inline constexpr wchar_t kResumeFailTimesValue[] = L"ResumeFailTimes";

// The values the end of the work empties, in the order it empties them.
inline constexpr const wchar_t* kKeptWorkValues[] = {
    L"SerialNum",        L"DriverName",          L"PackagePath",         L"nandType",
    L"config",           L"FwVerFile",           L"FwVerDevice",         kRebootTimesValue,
    L"ModeName",         L"SmartInfo",           L"FWFeatureSetting",    L"SmartInfo1",
    L"NormalCapacityOP", L"RemapProPerBankSize", kUpdatedDriveMarkValue, kBoundByPlaceValue,
    kKeptWorkIdValue,    kResumeFailTimesValue};

// Whether `name` is one of the counts of starts the work waited through,
// which the record does not carry and a set-aside copy leaves behind.
[[nodiscard]] bool IsKeptWaitCount(const wchar_t* name);

// The LLF recovery texts: what a flow needs after the power cycle to find
// its package and configuration again, as the registry keeps them and the
// QC1200 line's update record carries them.
struct KeptRecoveryTexts {
  CString serialNum;
  CString driverName;
  CString fwVerFile;
  CString fwVerDevice;
  CString nandType;
  CString config;
  CString packagePath;
};

// One value to keep: its name among kKeptWorkValues, its text, and whether
// a stored text that is not empty stays as it is.
struct KeptWrite {
  const wchar_t* name;
  CString text;
  bool keepsStored = false;
};

// The listed drives kept work is decided among, and which of them the drive
// in question is.
struct DriveListing {
  std::vector<DriveMark> marks;  // in list order
  int self = kNoListedEntry;
  // The drive whose request holds the kept work (KeptWorkHold.h), if any.
  std::optional<DriveMark> holder;
};
// The drives `worker` lists (none without a worker).
[[nodiscard]] std::vector<DriveMark> ListedMarks(const OperationWorker* worker);
// The same, with `drive` as the one in question (added at the end where the
// list does not hold it), and the worker's holder of the kept work.
[[nodiscard]] DriveListing ListingFor(const QrxSSD& drive, const OperationWorker* worker);

// Whose a record's values are: the drive in question's, another drive's, or
// no drive's (nothing pending, no drive named, and more than one listed
// drive that could be the one).
enum class KeptOwner { This, Another, Nobody };

// One piece of work as a key keeps it: the program's key, or a key it is
// set aside in.
struct KeptRecord {
  DWORD state = DEVICE_STATE_IDLE;
  bool stateKept = false;  // "DeviceState" was there to read
  // The drive: the mark kept beside the values, or for values kept without
  // one (an earlier version), the model and serial number they hold, which
  // name no drive without a serial number.
  DriveMark mark;
  bool placeBinds = false;
  CString workId;
  DWORD otpPadding = 0;
  CString otpFlashId;
  // A key the work is set aside in: the drive whose flow set it aside.
  DriveMark setAsideBy;
  // The texts of kKeptWorkValues, in that order.
  std::array<CString, std::size(kKeptWorkValues)> texts;

  [[nodiscard]] bool Pending() const { return state != DEVICE_STATE_IDLE; }
  [[nodiscard]] bool NamesNoDrive() const { return mark.Name().IsEmpty(); }
  // The text of one of kKeptWorkValues, and its change.
  [[nodiscard]] CString Value(const wchar_t* name) const;
  void SetValue(const wchar_t* name, const CString& text);
  // The LLF recovery texts among the values.
  [[nodiscard]] KeptRecoveryTexts Recovery() const;
  // Which of the `listed` drives the record is for.
  [[nodiscard]] ListedChoice Choose(const std::vector<DriveMark>& listed) const {
    return ChooseListedDrive(mark, placeBinds, listed);
  }
  // How the window names the drive the work waits for: its model and
  // serial number, with its place where only its place tells it; for a
  // record that names no drive, its model or else what it holds.
  [[nodiscard]] CString Description(const std::vector<DriveMark>& listed) const;
  // How the log names the work: the drive with its place, or for a record
  // that names no drive, its model or what it holds. Never empty.
  [[nodiscard]] CString Named() const;
  [[nodiscard]] KeptOwner Owner(const DriveListing& listing) const;
  [[nodiscard]] bool IsFor(const DriveListing& listing) const {
    return Owner(listing) == KeptOwner::This;
  }
  // Work is pending, and not the drive in question's.
  [[nodiscard]] bool PendsForAnother(const DriveListing& listing) const {
    return Pending() && !IsFor(listing);
  }
};

// The record `key` holds (the program's key by default), read at once;
// empty when the key is missing.
[[nodiscard]] KeptRecord ReadKeptRecord(const CString& key = kFlashwrightRegistryKey);
// Keeps `writes` under the program's key, in their order.
void WriteKeptValues(std::initializer_list<KeptWrite> writes);
// Keeps the recovery texts that are not empty (an update record read back
// from the drive), in the order the record names them.
void WriteKeptRecovery(const KeptRecoveryTexts& texts);
// One more start the pending work waited through, counted in `count`
// (kRebootTimesValue or kResumeFailTimesValue) unless `limit` are counted
// already. A count that cannot be read (empty after a restart, or absent)
// is 0.
struct KeptWaitCounted {
  int before = 0;        // the starts counted before this one
  bool counted = false;  // within the limit: the wait goes on
};
[[nodiscard]] KeptWaitCounted CountKeptWait(const wchar_t* count, int limit);
// Both counts start again: emptied as the end of the work empties them, so
// that a later read takes them as 0 (a flow that goes on, work brought back).
void RestartKeptWaitCounts();
// The starts counted while the work's drive was absent start again: its
// drive is listed. Nothing is written when nothing was counted.
void RestartKeptAbsenceCount();

// Makes the kept values the drive's before any of its own is written: what
// was kept for no pending work is emptied, the work gets its identity, and
// the mark names the drive, bound by its place where its name is not known
// to be its own. While another drive's work is pending, or another drive's
// request holds the kept work (the listing's holder), nothing changes and
// the result is false: nothing of the drive may be kept.
[[nodiscard]] bool ClaimKeptWork(const DriveListing& listing, const wchar_t* where);
// The person took up pending work that names no drive on the drive in
// question: its mark names that drive from now on.
void MarkNamelessWorkFor(const DriveListing& listing);
// A listing that shows the record's name shared binds its work to its
// place from now on (the record `key` holds).
void NoteSharedName(const KeptRecord& record, const ListedChoice& choice,
                    const CString& key = kFlashwrightRegistryKey);

// Empties the values kept for a drive's work and its OTP padding flag;
// the package path, which names the program, only `withPackagePath`. The
// state is the caller's.
void EmptyKeptValues(bool withPackagePath);
// Nothing is pending any more: the state idle first, then the values
// emptied (EmptyKeptValues), so that a stop between the two leaves no
// pending work with its values gone.
void ForgetKeptWork(bool withPackagePath);
// The QC1500 line's OTP padding flag and the flash ID it was decided for;
// (0, empty) forgets it.
void WriteKeptOtpPadding(DWORD flag, const CString& flashId);
// Writes "DeviceState".
void WriteKeptDeviceState(DWORD state);
// A new work identity: unique on the machine.
[[nodiscard]] CString NewWorkId();
