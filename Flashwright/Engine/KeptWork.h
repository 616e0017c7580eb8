// The work the program keeps in the registry across a power cycle, and the
// drive it belongs to. The resume point ("DeviceState") and the values kept
// beside it - the LLF recovery set, the driver the drive ran under, the QC1500
// line's OTP padding flag, the version an update waits for and the count of
// its checks - are one drive's: the drive whose mark "UpdatedDriveMark" holds.
// Which listed drive that is, the whole list decides (ChooseListedDrive):
// pending work resumes only on that drive, the values are read only for it,
// and a drive's values are written only once they are its own. Work another
// drive's flow takes the place of is set aside for its drive, not lost
// (SetAsideWork.h).
#pragma once

#include <afxstr.h>
#include <windows.h>

#include <vector>

#include "DeviceState.h"
#include "DriveMark.h"

class OperationWorker;
class QrxSSD;

// The values the end of the work empties, in the order it empties them.
inline constexpr const wchar_t* kKeptWorkValues[] = {
    L"SerialNum",        L"DriverName",          L"PackagePath",        L"nandType",
    L"config",           L"FwVerFile",           L"FwVerDevice",        L"RebootTimes",
    L"ModeName",         L"SmartInfo",           L"FWFeatureSetting",   L"SmartInfo1",
    L"NormalCapacityOP", L"RemapProPerBankSize", kUpdatedDriveMarkValue};

// The listed drives kept work is decided among, and which of them the drive
// in question is.
struct DriveListing {
  std::vector<DriveMark> marks;  // in list order
  int self = kNoListedEntry;
};
// The drives `worker` lists (none without a worker).
[[nodiscard]] std::vector<DriveMark> ListedMarks(const OperationWorker* worker);
// The same, with `drive` as the one in question (added at the end where the
// list does not hold it).
[[nodiscard]] DriveListing ListingFor(const QrxSSD& drive, const OperationWorker* worker);

// The text of a value under the program's key; empty when the key or the
// value is missing.
[[nodiscard]] CString KeptText(const wchar_t* name);
// "DeviceState"; 0 when it cannot be read.
[[nodiscard]] DWORD KeptDeviceState();
// The drive the kept values belong to: the mark kept beside them, or for
// values kept without one, the model and serial number they hold (which
// name no drive without a serial number).
[[nodiscard]] DriveMark KeptWorkMark();
// The list entry of the drive the kept work is for; kNoListedEntry when no
// listed drive is it.
[[nodiscard]] int KeptWorkEntry(const std::vector<DriveMark>& listed);
// How the window names the drive the kept work waits for: its model and
// serial number, with its place where listed drives share its name or it
// has no serial number; for a record that names no drive, what it holds.
[[nodiscard]] CString KeptWorkDescription(const std::vector<DriveMark>& listed);
// Whose the kept values are: the drive in question's, another drive's, or
// no drive's (nothing pending, no drive named, and more than one listed
// drive that could be the one).
enum class KeptOwner { This, Another, Nobody };
[[nodiscard]] KeptOwner KeptWorkOwner(const DriveListing& listing);
// The kept values are the drive in question's.
[[nodiscard]] bool KeptWorkIsFor(const DriveListing& listing);
// Work is pending, and not the drive in question's.
[[nodiscard]] bool KeptWorkPendsForAnother(const DriveListing& listing);
// Makes the kept values the drive's before any of its own is written: what
// was kept for no pending work is emptied and the mark names the drive.
// While another drive's work is pending, nothing changes and the result is
// false: nothing of the drive may be kept.
[[nodiscard]] bool ClaimKeptWork(const DriveListing& listing, const wchar_t* where);
// Empties the values kept for a drive's work, all but the package path,
// which names the program; the state stays.
void ForgetKeptValues();
// The QC1500 line's OTP padding flag and the flash ID it was decided for.
void WriteKeptOtpPadding(DWORD flag, const CString& flashId);
// Writes "DeviceState".
void WriteKeptDeviceState(DWORD state);
