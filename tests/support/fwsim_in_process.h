// fwsim's command line run inside the test process (the fwsim_commands
// library), with what it writes to the standard output and error caught.
// For tests that only prepare or change a machine: a real fwsim process costs
// the load of the simulator library, which a sanitizer build makes heavy.
// Tests about the program itself (exit codes seen by a shell, exec) run it
// as a process (fwsim_runner.h).
#pragma once

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "fwsim_runner.h"
#include "platform/machine_hooks.h"

namespace sim_test {

struct InProcessRun : ToolRun {
  // FLASHWRIGHT_MACHINE as the command left it (it is put back after it).
  std::optional<std::string> machineChosen;
};

inline InProcessRun FwsimInProcess(const std::vector<std::string>& words) {
  // The process's own machine first: a command's first touch of the platform
  // would otherwise load the folder it names as the process's machine.
  platform::EnsureMachineLoaded();
  // fwsim selects the folder it works on as the process's machine through the
  // environment; the test process keeps its own.
  struct MachineSetting {
    std::optional<std::string> saved;
    MachineSetting() {
      if (const char* value = std::getenv("FLASHWRIGHT_MACHINE")) saved = value;
    }
    ~MachineSetting() {
      if (saved)
        ::setenv("FLASHWRIGHT_MACHINE", saved->c_str(), 1);
      else
        ::unsetenv("FLASHWRIGHT_MACHINE");
    }
  };
  struct Redirect {
    std::ostream& stream;
    std::streambuf* saved;
    ~Redirect() { stream.rdbuf(saved); }
  };
  const MachineSetting setting;
  std::ostringstream caught;
  const Redirect out{std::cout, std::cout.rdbuf(caught.rdbuf())};
  const Redirect err{std::cerr, std::cerr.rdbuf(caught.rdbuf())};
  InProcessRun run;
  run.exitCode = fwsim::Run(words);
  run.output = caught.str();
  if (const char* value = std::getenv("FLASHWRIGHT_MACHINE")) run.machineChosen = value;
  return run;
}

}  // namespace sim_test
