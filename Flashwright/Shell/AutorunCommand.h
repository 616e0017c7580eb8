// The command lines of the scheduled task that restarts the program at
// logon. Whatever the registry holds never changes what a command line does:
// the program the task starts is an absolute path of an existing program
// file without quotes, percent signs or control characters (otherwise the
// running program's own path), and a task name that would leave its place
// in the line gives no command at all.
#pragma once

#include <afxstr.h>

inline constexpr wchar_t kAutorunTaskName[] = L"flashwright_autorun";

// Whether `path` may stand in the task's command: absolute (drive letter
// or UNC), a ".exe" file that exists, and free of quotes, percent signs and
// control characters.
[[nodiscard]] bool IsSafeAutorunProgram(const CString& path);
// `stored` when it is a safe program, else `ownProgram` (logged).
[[nodiscard]] CString SafeAutorunProgram(const CString& stored, const CString& ownProgram);

// "schtasks /query /tn <name>", "schtasks /delete /tn <name> /f" and
// "schtasks /create /tn \"<name>\" /tr \"<program>\" /sc onlogon /rl highest
// /f"; empty when the name holds anything but letters, digits, '_', '-' and
// '.', or the program is empty or holds a quote, a percent sign or a
// control character.
[[nodiscard]] CString SchtasksQueryCommand(const CString& taskName);
[[nodiscard]] CString SchtasksDeleteCommand(const CString& taskName);
[[nodiscard]] CString SchtasksCreateCommand(const CString& taskName, const CString& program);
