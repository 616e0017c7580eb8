// fwsim: the simulated PC's command-line tool.
#include <iostream>
#include <map>

#include "commands.h"

namespace {

constexpr const char* kHelp = R"(fwsim - the simulated PC that Flashwright runs against

A machine is a folder: machine.json describes its hardware and Windows
facts; beside it live the devices' state (state/), the trace of every
device request (trace.jsonl) and the registry (registry.json).
Programs use the machine named by FLASHWRIGHT_MACHINE=<folder>, or the
default machine in ~/.local/share/flashwright/machines/default.

Usage:
  fwsim templates                  list the built-in machine templates
  fwsim new DIR [--template NAME] [--force]
                                   create a machine in DIR (default template: default)
  fwsim show DIR                   OS facts, device tree, disks, volumes, faults, state
                                   ("default" means the default machine)
  fwsim power-cycle DIR            power the machine off and on
  fwsim logon DIR                  log the user on: run the tasks registered for logon
  fwsim trace DIR [--last N] [--follow]
                                   the device requests, one line each
  fwsim inject DIR FAULT           add a fault to machine.json (see fwsim inject --help)
  fwsim exec DIR -- TOOL [ARGS...] run a Linux tool (nvme, smartctl, sg_inq...) with the
                                   machine's drives as device nodes (listed by fwsim show)

Run "fwsim COMMAND --help" for a command's details.
)";

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string, int (*)(const fwsim::Args&)> commands = {
      {"templates", fwsim::Templates}, {"new", fwsim::New},
      {"show", fwsim::Show},           {"power-cycle", fwsim::PowerCycle},
      {"trace", fwsim::TraceCommand},  {"inject", fwsim::Inject},
      {"exec", fwsim::Exec},           {"logon", fwsim::Logon},
  };
  if (argc < 2) {
    std::cerr << kHelp;
    return fwsim::kUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::cout << kHelp;
    return fwsim::kOk;
  }
  auto command = commands.find(name);
  if (command == commands.end()) {
    std::cerr << "fwsim: unknown command \"" << name << "\"\n\n" << kHelp;
    return fwsim::kUsage;
  }
  return command->second(fwsim::Args(argv + 2, argv + argc));
}
