// The user's logon: the tasks registered to run at logon start, each through
// CreateProcessW as the task scheduler starts them (no window, no inherited
// handles, in the system folder).
#include "common/names.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "sim/trace.h"
#include "win/base.h"
#include "win/process.h"
#include "win/sync.h"

namespace sim {

std::vector<LogonTaskRun> RunLogonTasks() {
  Machine& machine = Machine::Current();
  std::vector<LogonTaskRun> runs;
  for (const ScheduledTask& task : RegisteredTasks(machine.Folder())) {
    if (FoldedName(task.schedule) != L"ONLOGON") continue;
    // "logon_pid": which logon started the task, where two run at once.
    machine.GetTrace().Event("logon-task", {{"task", platform::ToUtf8(task.name)},
                                            {"command", platform::ToUtf8(task.command)},
                                            {"logon_pid", GetCurrentProcessId()}});
    LogonTaskRun run{task.name, 0, 0};
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started{};
    std::wstring line = task.command;
    const std::wstring folder = machine.Os().systemDirectory;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       folder.c_str(), &startup, &started)) {
      WaitForSingleObject(started.hProcess, INFINITE);
      GetExitCodeProcess(started.hProcess, &run.exitCode);
      CloseHandle(started.hProcess);
      CloseHandle(started.hThread);
    } else {
      run.startError = GetLastError();
    }
    runs.push_back(run);
  }
  return runs;
}

}  // namespace sim
