// The program and the machine's own actions as separate processes: one run
// of the built program offscreen on a road machine, the machine's power
// cycle and the user's logon (which starts the task the program left).
#pragma once

#include <functional>
#include <string>

#include "road_machine.h"
#include "run_wait.h"

namespace road_test {

struct ToolEnd {
  int exitCode = -1;
  bool reached = false;  // the awaited state came
  std::string output;
  std::string stoppedShort;  // why the run was stopped short of what the test awaited, or empty
};

struct ProgramEnd {
  bool ended = false;        // the program ended by itself
  int exitCode = -1;         // its exit code when it did
  bool reached = false;      // the debugger output held the awaited text
  std::string output;        // its standard output and error
  std::string stoppedShort;  // why the run was stopped short of what the test awaited, or empty
};

// A run that can no longer come to what the test awaits is stopped, and the
// test fails there with what it waited for (`wait`), why the run was stopped
// and what the program shows (its message boxes, its labels, the last lines
// of its debugger output); the run's `stoppedShort` says why too. It is
// stopped when, on the machine's clock, it shows no sign of life for the
// wait's quiet stretch (the program waits for the person while the test
// awaits its end) or passes the bound the wait gives it; as a last resort,
// when it outlives a generous time of the host's.

// Runs the program until it ends by itself.
ProgramEnd RunProgram(const RoadMachine& machine, const RunWait& wait = {});

// Runs the program until `reached` holds (checked on the machine's files),
// then stops it as a user would who leaves it open: for roads that end with
// the program waiting (a question answered No, a check to repeat after the
// next power cycle).
ProgramEnd RunProgramUntil(const RoadMachine& machine, const std::function<bool()>& reached,
                           const RunWait& wait = {});

// The user's logon (fwsim logon), which starts the tasks registered for it
// and waits for them; with `reached`, the programs they started are stopped
// once it holds.
ToolEnd Logon(const RoadMachine& machine, const std::function<bool()>& reached = {},
              const RunWait& wait = {});

// Holds once the machine's debugger output gains `text` after this point;
// named after the text (Named).
std::function<bool()> DebugGains(const RoadMachine& machine, const std::string& text);

// fwsim's command with the machine's folder, run in this process (it only
// changes the machine: a power cycle, a fault).
ToolEnd Fwsim(const std::string& command, const RoadMachine& machine);

}  // namespace road_test
