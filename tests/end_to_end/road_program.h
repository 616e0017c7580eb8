// The program and the machine's own actions as separate processes: one run
// of the built program offscreen on a road machine, the machine's power
// cycle and the user's logon (which starts the task the program left).
#pragma once

#include <functional>
#include <string>

#include "road_machine.h"

namespace road_test {

struct ToolEnd {
  int exitCode = -1;
  bool reached = false;  // the awaited state came
  std::string output;
};

struct ProgramEnd {
  bool ended = false;    // the program ended by itself
  int exitCode = -1;     // its exit code when it did
  bool reached = false;  // the debugger output held the awaited text
  std::string output;    // its standard output and error
};

// Runs the program until it ends by itself. A program still running after
// a generous time is stopped and reported as not ended (a safety net only:
// every road of these tests ends the program).
ProgramEnd RunProgram(const RoadMachine& machine);

// Runs the program until `reached` holds (checked on the machine's files),
// then stops it as a user would who leaves it open: for roads that end with
// the program waiting (a question answered No, a check to repeat after the
// next power cycle).
ProgramEnd RunProgramUntil(const RoadMachine& machine, const std::function<bool()>& reached);

// The user's logon (fwsim logon), which starts the tasks registered for it
// and waits for them; with `reached`, the programs they started are stopped
// once it holds.
ToolEnd Logon(const RoadMachine& machine, const std::function<bool()>& reached = {});

// Holds once the machine's debugger output gains `text` after this point.
std::function<bool()> DebugGains(const RoadMachine& machine, const std::string& text);

// fwsim's command with the machine's folder, run in this process (it only
// changes the machine: a power cycle, a fault).
ToolEnd Fwsim(const std::string& command, const RoadMachine& machine);

}  // namespace road_test
