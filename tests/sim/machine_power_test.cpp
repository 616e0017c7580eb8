// The machine's power as its processes meet it: a PC the session powered off
// runs no program until it is powered on (the machine's own tools show it
// and power it on), and a power cycle's record names the process that asked
// for it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fwsim_in_process.h"
#include "fwsim_runner.h"
#include "sim/machine.h"
#include "sim/trace.h"
#include "test_machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using sim_test::Fwsim;
using sim_test::FwsimInProcess;
using sim_test::ToolRun;
using test_support::TempFolder;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The session of the machine in `dir` powers the PC off, as ExitWindowsEx does.
void PowerOff(const fs::path& dir) {
  std::string error;
  const auto machine = sim::Machine::Open(dir, &error);
  ASSERT_NE(machine, nullptr) << error;
  ASSERT_TRUE(machine->PowerOff(&error)) << error;
}

// A program started on a PC that is off stops before it reaches a device or
// the registry, in one line that names the machine and what to do; fwsim
// shows the machine and its logon powers it on, after which the program
// runs.
TEST(MachinePower, APcThatIsOffRunsNoProgramUntilItIsPoweredOn) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  PowerOff(dir);
  const std::string trace = Contents(dir / "trace.jsonl");
  const std::vector<std::string> onMachine = {"FLASHWRIGHT_MACHINE=" + dir.string()};
  const fs::path program = sim_test::TestProgramPath("clock_probe");

  const ToolRun refused = sim_test::RunProgram(program, {}, onMachine);
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_EQ(refused.output, "flashwright: cannot load the machine: " + dir.string() +
                                ": the PC is off: no program runs on it (fwsim power-cycle " +
                                dir.string() + " or fwsim logon " + dir.string() +
                                " powers it on)\n");
  EXPECT_EQ(Contents(dir / "trace.jsonl"), trace);
  EXPECT_FALSE(fs::exists(dir / "registry.json"));

  const ToolRun shown = Fwsim({"show", dir.string()});
  EXPECT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_NE(shown.output.find("\nPower: off"), std::string::npos) << shown.output;
  const ToolRun logon = Fwsim({"logon", dir.string()});
  EXPECT_EQ(logon.exitCode, 0) << logon.output;
  EXPECT_EQ(logon.output.rfind("Powered on (power cycle 1)\n", 0), 0u) << logon.output;
  const ToolRun runs = sim_test::RunProgram(program, {}, onMachine);
  EXPECT_EQ(runs.exitCode, 0) << runs.output;
}

// fwsim with `args`, run as a process of its own: its process id, once it
// has ended with exit code 0 (-1 otherwise).
pid_t FwsimProcess(std::vector<std::string> args) {
  std::string tool = sim_test::FwsimPath().string();
  std::vector<char*> argv = {tool.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return pid;
}

// Whoever asked for a power cycle (fwsim power-cycle, a logon that finds the
// PC off) is named in its record by the id it knows itself by, as a process
// start names its starter: a job that follows the trace tells its own
// restart from one started by hand meanwhile.
TEST(MachinePower, APowerCycleNamesTheProcessThatAskedForIt) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  const pid_t cycled = FwsimProcess({"power-cycle", dir.string()});
  ASSERT_GT(cycled, 0);
  PowerOff(dir);
  const pid_t loggedOn = FwsimProcess({"logon", dir.string()});
  ASSERT_GT(loggedOn, 0);
  std::vector<nlohmann::json> cycles;
  for (const auto& record : sim::Trace::ReadFile(dir / "trace.jsonl")) {
    if (record.value("type", "") == "power-cycle") cycles.push_back(record);
  }
  ASSERT_EQ(cycles.size(), 2u);
  const pid_t by[] = {cycled, loggedOn};
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    EXPECT_EQ(cycles[i].value("power_cycles", 0u), i + 1);
    EXPECT_EQ(cycles[i].value("by_pid", 0), by[i]) << cycles[i].dump();
  }
}

}  // namespace
