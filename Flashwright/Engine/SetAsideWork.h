// Work set aside for its drive. A drive's pending work gives way to another
// drive's flow or update once that is sure to start (the person chose it);
// it is not lost: everything kept for it - the state, the values, the OTP
// padding flag and the mark - moves under a key of its own beside the
// program's, and comes back as pending work when its drive is listed again
// with nothing else pending. Set aside, it holds nothing of the PC: no
// logon task starts the program for it.
//
// Layout: HKEY_CURRENT_USER\SOFTWARE\Flashwright\SetAside\<MarkKeyName of
// the drive's mark>, holding "DeviceState" (REG_DWORD), the text values of
// the program's key by the same names (all but "PackagePath", which names
// the program, and "RebootTimes", whose count starts again when the work
// comes back) and the OTP padding flag and flash ID.
#pragma once

#include <afxstr.h>
#include <windows.h>

#include <optional>
#include <vector>

#include "DriveMark.h"

inline constexpr wchar_t kSetAsideWorkKey[] = L"SOFTWARE\\Flashwright\\SetAside";

struct SetAsideWork {
  CString keyName;  // its key under kSetAsideWorkKey
  DriveMark mark;
  DWORD state = 0;
};

// Moves the pending work of the program's key under its drive's key, then
// leaves the program's key with nothing pending (the state first, then the
// values). The logon task is the caller's, to remove before. Nothing, with
// nothing changed in the program's key, when the work could not be kept.
[[nodiscard]] std::optional<SetAsideWork> SetAsideKeptWork(const wchar_t* where);
// The set-aside work whose drive is entry `self` of the `listed` drives.
[[nodiscard]] std::optional<SetAsideWork> SetAsideWorkOf(const std::vector<DriveMark>& listed,
                                                         int self);
// The first listed drive, in list order, that set-aside work is for, with
// that work; nothing when none is.
[[nodiscard]] std::optional<std::pair<int, SetAsideWork>> FirstListedSetAsideWork(
    const std::vector<DriveMark>& listed);
// Brings set-aside work back into the program's key, which holds nothing
// pending: the values, then the state; its own key goes once the program's
// key holds it all.
[[nodiscard]] bool BringBackSetAsideWork(const SetAsideWork& work, const wchar_t* where);
// Deletes what is set aside for the drive of `mark`: a copy that a stop
// between the two keys left of work that has now ended.
void ForgetSetAsideWork(const DriveMark& mark);
