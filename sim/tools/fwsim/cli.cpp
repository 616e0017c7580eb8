// fwsim's command line: the command named by the first word runs on the
// words after it.
#include <iostream>
#include <map>

#include "commands.h"
#include "sim/machine.h"

namespace {

// Printed on stdout when help is asked for, and on stderr after a usage error.
constexpr const char* kHelp = R"(fwsim - the simulated PC that Flashwright runs against

A machine is a folder: machine.json describes its hardware and Windows
facts; beside it live the devices' state (state/), the trace of every
device request (trace.jsonl) and the registry (registry.json).
Programs use the machine named by FLASHWRIGHT_MACHINE=<folder>, or the
default machine in $XDG_DATA_HOME/flashwright/machines/default, which is
~/.local/share/flashwright/machines/default when XDG_DATA_HOME is unset or
empty.

Usage:
  fwsim templates                  list the built-in machine templates
  fwsim new DIR [--template NAME] [--force]
                                   create a machine in DIR (default template: default)
  fwsim show DIR                   OS facts, device tree, disks, volumes, faults, state
                                   ("default" means the default machine)
  fwsim power-cycle DIR            power the machine off and on
  fwsim logon DIR                  log the user on: run the tasks registered for logon
  fwsim trace DIR [--requests] [--last N] [--follow]
                                   the trace, one line a record (--requests: the
                                   device requests alone)
  fwsim inject DIR FAULT           add a fault to machine.json (see fwsim inject --help)
  fwsim exec DIR -- TOOL [ARGS...] run a Linux tool (nvme, smartctl, sg_inq...) with the
                                   machine's drives as device nodes (listed by fwsim show)

Run "fwsim COMMAND --help" for a command's details.
)";

}  // namespace

namespace fwsim {

int Run(const Args& words) {
  // fwsim shows a PC that is off and powers it on: no program of the PC's.
  sim::Machine::ActAsMachineTool();
  // Maps each command word to its handler. A word missing from the map is a usage error.
  const std::map<std::string, int (*)(const Args&)> commands = {
      {"templates", Templates}, {"new", New},       {"show", Show}, {"power-cycle", PowerCycle},
      {"trace", TraceCommand},  {"inject", Inject}, {"exec", Exec}, {"logon", Logon},
  };
  // An empty command line prints the help on stderr and exits with kUsage.
  if (words.empty()) {
    std::cerr << kHelp;
    return kUsage;
  }
  const std::string& name = words.front();
  // Help is recognised here only as the first word. "fwsim show --help" reaches the command, which
  // handles its own help.
  if (name == "--help" || name == "-h" || name == "help") {
    std::cout << kHelp;
    return kOk;
  }
  auto command = commands.find(name);
  if (command == commands.end()) {
    std::cerr << "fwsim: unknown command \"" << name << "\"\n\n" << kHelp;
    return kUsage;
  }
  // The handler gets only the words after the command's name.
  return command->second(Args(words.begin() + 1, words.end()));
}

}  // namespace fwsim
