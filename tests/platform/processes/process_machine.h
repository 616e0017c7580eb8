// The machine of the process tests: the default template on a fast clock,
// with helpers that run a command line and collect what it prints.
#pragma once

#include <win/process.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/machine.h"
#include "sim/programs.h"

namespace process_test {

struct Outcome {
  BOOL started = FALSE;
  DWORD error = 0;  // CreateProcessW's last error when it did not start
  DWORD exitCode = 0;
  std::string output;  // standard output and standard error, as one pipe gets them
};

// Starts the command line with its output and error on one inheritable pipe,
// as the program's shell does, and reads the pipe until every writer is gone.
inline Outcome RunCommand(const std::wstring& commandLine,
                          const wchar_t* applicationName = nullptr) {
  Outcome outcome;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) return outcome;
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  PROCESS_INFORMATION started{};
  std::wstring line = commandLine;
  outcome.started = CreateProcessW(applicationName, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &started);
  outcome.error = outcome.started ? 0 : GetLastError();
  CloseHandle(write);
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr)) outcome.output.append(buffer, got);
  CloseHandle(read);
  if (outcome.started) {
    WaitForSingleObject(started.hProcess, INFINITE);
    GetExitCodeProcess(started.hProcess, &outcome.exitCode);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);
  }
  return outcome;
}

// The host folder of the machine's drive C:.
inline std::filesystem::path DriveC() { return sim::Machine::Current().Folder() / "drive_c"; }

inline void WriteFileOnC(const std::string& relative, const std::string& text) {
  const std::filesystem::path file = DriveC() / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string ReadFileOnC(const std::string& relative) {
  std::ifstream in(DriveC() / relative, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace process_test
