// A program of the machine named by FLASHWRIGHT_MACHINE that starts another
// one as a program starts a tool: "cmd.exe /c exit 0", given no folder, so
// that it runs where this one runs. Its exit code is cmd's, or 2 when cmd
// could not be started.
#include <windows.h>

int main() {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  wchar_t line[] = L"cmd.exe /c exit 0";
  if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &started)) {
    return 2;
  }
  (void)WaitForSingleObject(started.hProcess, INFINITE);
  DWORD exitCode = 2;
  (void)GetExitCodeProcess(started.hProcess, &exitCode);
  (void)CloseHandle(started.hProcess);
  (void)CloseHandle(started.hThread);
  return static_cast<int>(exitCode);
}
