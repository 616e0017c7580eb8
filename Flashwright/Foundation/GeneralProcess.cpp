// CGeneral: starting a hidden command, the program's own arguments and
// creating a folder tree.
#include <afxfile.h>
#include <afxwin.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DebugPrint.h"
#include "General.h"

namespace {

constexpr DWORD kCurrentDirectoryChars = 500;

bool IsFile(const CString& path) {
  const DWORD attributes = GetFileAttributesW(path.GetString());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

CString WithExe(CString name) {
  const int slash = name.ReverseFind(L'\\');
  const int dot = name.ReverseFind(L'.');
  if (dot <= slash) name += L".exe";
  return name;
}

// The program a command line names, found without any search that another
// folder could answer: a quoted or unquoted path is that file (for an
// unquoted path with blanks, the longest prefix that is a file); a bare name
// is a tool of the system folder. The rest of the line goes in *rest.
CString ResolveProgram(const CString& commandLine, CString* rest) {
  CString line = commandLine;
  line.TrimLeft(L" \t");
  if (line.IsEmpty()) return {};
  if (line[0] == L'"') {
    const int close = line.Find(L'"', 1);
    const int end = close < 0 ? line.GetLength() : close;
    *rest = close < 0 ? CString() : line.Mid(close + 1);
    const CString name = line.Mid(1, end - 1);
    return IsFile(name) ? name : IsFile(WithExe(name)) ? WithExe(name) : CString();
  }
  const int blank = line.FindOneOf(L" \t");
  const CString name = blank < 0 ? line : line.Left(blank);
  if (name.FindOneOf(L"\\/:") < 0) {
    *rest = blank < 0 ? CString() : line.Mid(blank);
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    const CString path = WithExe(CString(system) + L"\\" + name);
    return IsFile(path) ? path : CString();
  }
  // Each blank may end the path; the longest prefix that is a file wins, so a
  // file planted at an earlier blank ("C:\Program.exe") is never taken.
  for (int end = line.GetLength(); end > 0;) {
    const CString prefix = line.Left(end);
    if (IsFile(prefix) || IsFile(WithExe(prefix))) {
      *rest = line.Mid(end);
      return IsFile(prefix) ? prefix : WithExe(prefix);
    }
    const CString head = line.Left(end - 1);
    end = head.ReverseFind(L' ');
    const int tab = head.ReverseFind(L'\t');
    if (tab > end) end = tab;
  }
  return {};
}

// One argument of the C runtime's rules, from `at` on; advances `at`.
std::string NextArgument(const char* line, std::size_t* at) {
  std::string argument;
  bool quoted = false;
  std::size_t i = *at;
  while (line[i] != '\0' && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
    std::size_t backslashes = 0;
    while (line[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (line[i] == '"') {
      argument.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        argument += '"';
      } else if (quoted && line[i + 1] == '"') {
        argument += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
      ++i;
      continue;
    }
    argument.append(backslashes, '\\');
    if (line[i] != '\0' && (quoted || (line[i] != ' ' && line[i] != '\t'))) argument += line[i++];
  }
  *at = i;
  return argument;
}

bool IsPresentFolder(const CString& path) {
  CFileFind finder;
  BOOL found = finder.FindFile(path.GetString());
  if (found) {
    (void)finder.FindNextFile();
    found = finder.IsDirectory() && !finder.IsDots();
  }
  finder.Close();
  return found != FALSE;
}

}  // namespace

BOOL CGeneral::ExecCmd(CString commandLine) {
  DebugPrint(L"%s -> CommandLine: %s\n", L"CGeneral::ExecCmd", commandLine.GetString());
  CString rest;
  const CString program = ResolveProgram(commandLine, &rest);
  if (program.IsEmpty()) {
    DebugPrint(L"CreateProcess failed (%d).\n", ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  CString line = L"\"" + program + L"\"" + rest;
  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION started{};
  // The child gets no handle of the program's: it needs none, and a pipe end
  // it held would keep another command's output open until it ended.
  if (!CreateProcessW(program.GetString(), line.GetBuffer(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started)) {
    line.ReleaseBuffer();
    DebugPrint(L"CreateProcess failed (%d).\n", GetLastError());
    return FALSE;
  }
  line.ReleaseBuffer();
  (void)WaitForSingleObject(started.hProcess, 0);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
  return TRUE;
}

void CGeneral::GetCommandLineArgs(int* argc, char*** argv) {
  if (argc == nullptr || argv == nullptr) return;
  *argc = 0;
  *argv = nullptr;
  const char* line = GetCommandLineA();
  std::vector<std::string> arguments;
  for (std::size_t at = 0; line[at] != '\0';) {
    if (line[at] == ' ' || line[at] == '\t') {
      ++at;
      continue;
    }
    arguments.push_back(NextArgument(line, &at));
  }
  std::size_t textBytes = 0;
  for (const std::string& argument : arguments) textBytes += argument.size() + 1;
  const std::size_t pointerBytes = (arguments.size() + 1) * sizeof(char*);
  auto* block = static_cast<char**>(std::malloc(pointerBytes + textBytes));
  if (block == nullptr) return;
  char* text = reinterpret_cast<char*>(block) + pointerBytes;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    block[i] = text;
    std::memcpy(text, arguments[i].c_str(), arguments[i].size() + 1);
    text += arguments[i].size() + 1;
  }
  block[arguments.size()] = nullptr;
  *argc = static_cast<int>(arguments.size());
  *argv = block;
}

BOOL CGeneral::CreateDirTree(CString path) {
  if (path.Find(L':') < 0) {
    wchar_t current[kCurrentDirectoryChars + 1] = {};
    (void)GetCurrentDirectoryW(kCurrentDirectoryChars, current);
    path = CString(current) + L"\\" + path;
  }
  // Each backslash after the drive's root one ends a folder to make.
  const int root = path.Find(L'\\', path.Find(L':') + 1);
  for (int slash = path.Find(L'\\', root + 1); slash > 0; slash = path.Find(L'\\', slash + 1)) {
    const CString prefix = path.Left(slash);
    if (IsPresentFolder(prefix)) continue;
    if (!CreateDirectoryW(prefix.GetString(), nullptr)) {
      CString message;
      message.Format(L"Create Directory (%s): Failed !", (prefix + L"\\").GetString());
      AfxMessageBox(message.GetString());
      return FALSE;
    }
  }
  return TRUE;
}
