// CFlashwrightDlg: running a command through the command interpreter and
// judging it by what it printed.
#include <windows.h>

#include <string>

#include "CommandOutput.h"
#include "DebugPrint.h"
#include "FlashwrightDlg.h"

namespace {

constexpr DWORD kCommandWaitMs = 20000;
constexpr DWORD kReadPieceBytes = 1024;

}  // namespace

int CFlashwrightDlg::ExecCmdLine(const CString& command) {
  const wchar_t* where = L"CFlashwrightDlg::ExecCmdLine";
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof(attributes);
  attributes.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &attributes, 0)) return 0;
  // Only the write end goes to the command; a child holding the read end
  // would keep the pipe open after the command has ended.
  (void)SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  GetStartupInfoW(&startup);
  startup.wShowWindow = SW_HIDE;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  CString line = L"cmd.exe /c " + command;
  PROCESS_INFORMATION process{};
  const BOOL created = CreateProcessW(nullptr, line.GetBuffer(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  line.ReleaseBuffer();
  CloseHandle(writeEnd);
  if (!created) DebugPrint(L"%s -> Getlasterror: %d\n", where, GetLastError());

  // Drain the output before waiting: a command that fills the pipe would
  // otherwise wait for a reader that waits for it.
  std::string output;
  char piece[kReadPieceBytes];
  DWORD read = 0;
  // Each piece goes to the log once as it arrives; logging the whole text
  // after every piece would cost the square of a long output.
  while (ReadFile(readEnd, piece, kReadPieceBytes, &read, nullptr) && read > 0) {
    const std::string text(piece, read);
    output += text;
    DebugPrint(L"%S\n", text.c_str());
  }
  CloseHandle(readEnd);
  if (created) {
    (void)WaitForSingleObject(process.hProcess, kCommandWaitMs);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return CommandOutputCountsAsSuccess(output) ? 1 : 0;
}
