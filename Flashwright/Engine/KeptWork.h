// The work the program keeps in the registry across a power cycle, and the
// drive it belongs to. The resume point ("DeviceState") and the values kept
// beside it - the LLF recovery set, the driver the drive ran under, the QC1500
// line's OTP padding flag, the version an update waits for and the count of
// its checks - are one drive's: the drive whose mark "UpdatedDriveMark" holds.
// What was decided for one drive never serves another: pending work resumes
// only on the drive the mark binds, the values are read only for that drive,
// and a drive's values are written only once they are its own.
#pragma once

#include <afxstr.h>
#include <windows.h>

#include "DeviceState.h"
#include "DriveMark.h"

class QrxSSD;

// The values the end of the work empties, in the order it empties them.
inline constexpr const wchar_t* kKeptWorkValues[] = {
    L"SerialNum",        L"DriverName",          L"PackagePath",        L"nandType",
    L"config",           L"FwVerFile",           L"FwVerDevice",        L"RebootTimes",
    L"ModeName",         L"SmartInfo",           L"FWFeatureSetting",   L"SmartInfo1",
    L"NormalCapacityOP", L"RemapProPerBankSize", kUpdatedDriveMarkValue};

// The text of a value under the program's key; empty when the key or the
// value is missing.
[[nodiscard]] CString KeptText(const wchar_t* name);
// "DeviceState"; 0 when it cannot be read.
[[nodiscard]] DWORD KeptDeviceState();
// The drive the kept values belong to: the mark kept beside them, or for
// values kept without one, the model and serial number they hold (which
// name no drive without a serial number).
[[nodiscard]] DriveMark KeptWorkMark();
// Whose the kept values are: `drive`'s, another drive's, or of no drive the
// values name (none kept, or kept by a version that named no drive without
// a serial number).
enum class KeptOwner { This, Another, Nobody };
[[nodiscard]] KeptOwner KeptWorkOwner(const QrxSSD& drive);
// The kept values are `drive`'s.
[[nodiscard]] bool KeptWorkIsFor(const QrxSSD& drive);
// Work is pending, and not `drive`'s (nor of a drive nothing names).
[[nodiscard]] bool KeptWorkPendsForAnother(const QrxSSD& drive);
// Makes the kept values `drive`'s before any of its own is written: another
// drive's values are emptied and the mark names `drive`. While work of
// another drive (or of a drive nothing names) is pending, nothing changes
// and the result is false: nothing of `drive` may be kept.
[[nodiscard]] bool ClaimKeptWork(const QrxSSD& drive, const wchar_t* where);
// The same for work that replaces whatever is pending (an update the next
// logon is to check): a pending state of another drive goes to 0 first.
void TakeOverKeptWork(const QrxSSD& drive, const wchar_t* where);
// Empties the values kept for a drive's work, all but the package path,
// which names the program; the state stays.
void ForgetKeptValues();
// The QC1500 line's OTP padding flag and the flash ID it was decided for.
void WriteKeptOtpPadding(DWORD flag, const CString& flashId);
