/*
 * Builds schtasks command lines for a logon task and screens the program path they run; every
 * check works on the text alone except the final file-attribute lookup, and a failed check yields
 * the fallback program or an empty command.
 */
#include "AutorunCommand.h"

#include <windows.h>

#include "DebugPrint.h"

namespace {

// Only ASCII letters, digits, '_', '-' and '.' pass, so the name needs no quoting in a command
// line; an empty name fails.
bool IsPlainTaskName(const CString& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t ch = name[i];
    const bool plain = (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z') ||
                       (ch >= L'0' && ch <= L'9') || ch == L'_' || ch == L'-' || ch == L'.';
    if (!plain) return false;
  }
  return true;
}

// Nothing in the text can end its quotes or expand on the command line.
bool StaysInQuotes(const CString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    const wchar_t ch = text[i];
    // Control characters below 0x20, DEL, a double quote and '%' are refused.
    if (ch < 0x20 || ch == 0x7F || ch == L'"' || ch == L'%') return false;
  }
  return true;
}

bool IsAbsolute(const CString& path) {
  // Accepts "C:\..." with an ASCII drive letter, or a UNC start such as "\\x"; a bare "\\" of only
  // two characters fails.
  if (path.GetLength() >= 3 && path[1] == L':' && path[2] == L'\\') {
    const wchar_t drive = path[0];
    return (drive >= L'a' && drive <= L'z') || (drive >= L'A' && drive <= L'Z');
  }
  return path.GetLength() > 2 && path[0] == L'\\' && path[1] == L'\\';
}

}  // namespace

bool IsSafeAutorunProgram(const CString& path) {
  if (!IsAbsolute(path) || !StaysInQuotes(path)) return false;
  // Needs at least one character before ".exe", which is matched in any case.
  if (path.GetLength() < 5 || path.Right(4).CompareNoCase(L".exe") != 0) return false;
  // Runs only after every text check has passed; a missing path or a directory fails.
  const DWORD attributes = GetFileAttributesW(path.GetString());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

CString SafeAutorunProgram(const CString& stored, const CString& ownProgram) {
  if (IsSafeAutorunProgram(stored)) return stored;
  DebugPrint(L"%s -> Not a program to start at logon: %s, %s instead\n", L"SafeAutorunProgram",
             stored.GetString(), ownProgram.GetString());
  // The fallback itself is returned without going through these checks.
  return ownProgram;
}

CString SchtasksQueryCommand(const CString& taskName) {
  if (!IsPlainTaskName(taskName)) return CString();
  CString command;
  command.Format(L"schtasks /query /tn %s", taskName.GetString());
  return command;
}

CString SchtasksDeleteCommand(const CString& taskName) {
  if (!IsPlainTaskName(taskName)) return CString();
  CString command;
  command.Format(L"schtasks /delete /tn %s /f", taskName.GetString());
  return command;
}

CString SchtasksCreateCommand(const CString& taskName, const CString& program) {
  if (!IsPlainTaskName(taskName) || program.IsEmpty() || !StaysInQuotes(program)) {
    return CString();
  }
  CString command;
  command.Format(L"schtasks /create /tn \"%s\" /tr \"%s\" /sc onlogon /rl highest /f",
                 taskName.GetString(), program.GetString());
  return command;
}
