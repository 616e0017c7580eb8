// The machine's programs: the tools that CreateProcessW finds as files on the
// machine's drives (cmd.exe, schtasks, certutil, pwrtest in the system
// folder, devcon wherever a package puts it), its scheduled tasks and the
// certificate store they change, and the logon that runs the tasks.
//
// A program file is the machine's own tool when its first line is
// "#!fwsim-program NAME"; any other file with execute permission runs as a
// host process on the machine (FLASHWRIGHT_MACHINE and the Windows command
// line in FLASHWRIGHT_COMMAND_LINE set for it).
#pragma once

#include "sim/api.h"

#include <filesystem>
#include <string>
#include <vector>

#include "win/types.h"

namespace sim {

// Writes a file that starts the machine's tool `name` ("cmd", "schtasks",
// "certutil", "devcon", "pwrtest"). False when the file cannot be written.
SIM_API bool InstallProgram(const std::filesystem::path& hostFile, const std::string& name);

struct ScheduledTask {
  std::wstring name;
  std::wstring command;   // /tr
  std::wstring schedule;  // /sc, upper case ("ONLOGON")
  std::wstring runLevel;  // /rl, upper case ("HIGHEST", "LIMITED")
};
// The tasks registered on the machine in `machineFolder`, in name order.
[[nodiscard]] SIM_API std::vector<ScheduledTask> RegisteredTasks(
    const std::filesystem::path& machineFolder);

// The certificates in a store of the machine ("TrustedPublisher", "Root"):
// their subjects' common names.
[[nodiscard]] SIM_API std::vector<std::wstring> StoreCertificates(
    const std::filesystem::path& machineFolder, const std::wstring& store);

// The names of the machine's kernel-object namespace (a named mutex) that
// live processes of the machine in `machineFolder` hold now, sorted: a
// running program holds those it created. Looking claims nothing.
[[nodiscard]] SIM_API std::vector<std::wstring> HeldObjectNames(
    const std::filesystem::path& machineFolder);

struct LogonTaskRun {
  std::wstring task;
  DWORD startError = 0;  // CreateProcessW's error; 0 when it started
  DWORD exitCode = 0;
};
// Logs the user on to this process's machine: starts the command of every
// task registered to run at logon, in name order, and waits for each to end.
[[nodiscard]] SIM_API std::vector<LogonTaskRun> RunLogonTasks();

}  // namespace sim
