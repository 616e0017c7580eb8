// Work set aside for its drive. A drive's pending work gives way to another
// drive's flow or update once that is sure to start (the person chose it);
// it is not lost: everything kept for it - the state, the values, the OTP
// padding flag, the mark and the work's identity - moves under a key of its
// own beside the program's, and comes back as pending work when its drive
// is listed again with nothing else pending. Set aside, it holds nothing of
// the PC: no logon task starts the program for it. Work that names no drive
// (kept by an earlier version) never comes back by itself: only on the
// drive the person chooses for it and confirms, never on the drive whose
// flow set it aside.
//
// Layout: HKEY_CURRENT_USER\SOFTWARE\Flashwright\SetAside\<key>, holding
// "DeviceState" (REG_DWORD), the text values of the program's key by the
// same names (all but "PackagePath", which names the program, and
// "RebootTimes", whose count starts again when the work comes back), the OTP
// padding flag and flash ID, and "SetAsideBy" (the mark of the drive whose
// flow set the work aside). The key is named by the work's identity (an
// earlier version named it by MarkKeyName of the drive's mark; such keys are
// read all the same).
//
// A move between the two keys writes the target whole, the state last, and
// then empties the source: a stop between the two leaves two copies of one
// work, which its identity tells apart from two works. A copy of the work
// the program's key holds pending, and a key that holds no work, go when
// they are met; the end of the work deletes every copy of it.
#pragma once

#include <afxstr.h>
#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

#include "DriveMark.h"
#include "KeptWork.h"

inline constexpr wchar_t kSetAsideWorkKey[] = L"SOFTWARE\\Flashwright\\SetAside";

struct SetAsideWork {
  CString keyName;  // its key under kSetAsideWorkKey
  KeptRecord record;
};

// The two moves of the registry. The logon task and the window's state go
// with them in the owner's acts (OperationOwner::SetAsideWorkAndItsTask,
// BringBackWorkAndItsTask), which are their only callers.
//
// Moves the pending work of the program's key under a key of its own (set
// aside by the drive of `by`), then leaves the program's key with nothing
// pending (the state first, then the values). Nothing, with nothing changed
// in the program's key, when the work could not be kept.
[[nodiscard]] std::optional<SetAsideWork> MoveKeptWorkAside(const DriveMark& by,
                                                            const wchar_t* where);
// Brings set-aside work back into the program's key, which holds nothing
// pending: the values, then the state; its own key goes once the program's
// key holds it all.
[[nodiscard]] bool MoveSetAsideWorkBack(const SetAsideWork& work, const wchar_t* where);

// The set-aside work that names entry `self` of the `listed` drives.
[[nodiscard]] std::optional<SetAsideWork> SetAsideWorkFor(const std::vector<DriveMark>& listed,
                                                          int self);
// The first listed drive, in list order, that set-aside work names, with
// that work; nothing when none is.
[[nodiscard]] std::optional<std::pair<int, SetAsideWork>> FirstListedSetAsideWork(
    const std::vector<DriveMark>& listed);
// The set-aside work kept for the drive of mark `markText`, read as it is
// (nothing met on the way is removed); nothing when none is.
[[nodiscard]] std::optional<KeptRecord> SetAsideWorkMarked(const CString& markText);
// Set-aside work that names no drive, which the person may take up on
// `drive`: work that the flow of another drive set aside.
[[nodiscard]] std::optional<SetAsideWork> NamelessSetAsideWorkFor(const DriveMark& drive);
// Deletes every copy of `ended` that is set aside: a stop while the work
// moved left it there, whatever mark the work had then.
void ForgetSetAsideCopies(const KeptRecord& ended);
