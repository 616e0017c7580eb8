// fwsim logon: the user logs on, so the tasks registered for logon run.
#include <iostream>

#include "commands.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/programs.h"

namespace fwsim {

int Logon(const Args& args) {
  if (WantsHelp(args)) {
    std::cout << "fwsim logon DIR\n"
                 "  Logs the user on: runs the command of every task registered to run at\n"
                 "  logon (schtasks /create ... /sc onlogon), in name order, and waits for\n"
                 "  each to end. Prints one line per task; fails when a task cannot start.\n"
                 "  A PC that the program powered off is powered on first (a power cycle),\n"
                 "  by one of the logons started together.\n"
                 "  A folder without a machine is refused (exit code 2).\n";
    return kOk;
  }
  if (args.size() != 1) return UsageError("logon", "takes one machine folder");
  // A mistyped folder is refused before the machine of this process, which
  // would be created there, is loaded.
  int refused = kOk;
  if (!OpenMachine("logon", args[0], &refused)) return refused;
  // A PC that the session powered off is powered on first, by one logon of
  // those started together. The line goes out before the tasks run: they
  // write where this tool writes.
  if (sim::Machine& machine = sim::Machine::Current(); machine.PowerOnIfOff()) {
    std::cout << "Powered on (power cycle " << machine.PowerCycleCount() << ")" << std::endl;
  }
  int result = kOk;
  const auto runs = sim::RunLogonTasks();
  if (runs.empty()) std::cout << "no task runs at logon\n";
  for (const sim::LogonTaskRun& run : runs) {
    std::cout << "task \"" << platform::ToUtf8(run.task) << "\": ";
    if (run.startError != 0) {
      std::cout << "cannot start (error " << run.startError << ")\n";
      result = kFailed;
    } else {
      std::cout << "exit code " << run.exitCode << "\n";
    }
  }
  return result;
}

}  // namespace fwsim
