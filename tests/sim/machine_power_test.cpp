// The machine's power as its processes meet it: a PC the session powered off
// runs no program until it is powered on (the machine's own tools show it
// and power it on), and a power cycle's record names the process that asked
// for it. Logons started together on a PC that is off power it on once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// fwsim with `args` started as a process of its own, its output in `output`:
// its process id (-1 when it could not start).
pid_t StartFwsim(std::vector<std::string> args, const fs::path& output) {
  std::string tool = sim_test::FwsimPath().string();
  std::vector<char*> argv = {tool.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  if (::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// How many processes wait for the flock on `file` (/proc/locks marks a
// waiter "->"; the file is named by its device and inode, "MAJ:MIN:INODE").
// The kernel lists the locks afresh at each read of the file: the list is
// taken in one read, so that the locks other processes take and drop
// meanwhile cannot shift a waiter's line into two reads (counted twice) or
// out of both; each waiter counts once.
int WaitersFor(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  const std::string inode = ":" + std::to_string(info.st_ino);
  const int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::string text(std::size_t{1} << 22, '\0');
  const ssize_t got = ::read(fd, text.data(), text.size());
  ::close(fd);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::istringstream locks(text);
  std::set<std::string> waiters;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    if (fields.size() > 6 && fields[1] == "->" && fields[2] == "FLOCK" &&
        fields[6].ends_with(inode)) {
      waiters.insert(fields[5]);
    }
  }
  return static_cast<int>(waiters.size());
}

// Two logons started together on a PC that is off: one powers it on, the
// other finds it on and only runs the tasks. Both are held at their first
// read of the power record (this test holds the record's lock) until both
// have found the PC off as they load, so that each would power it on if it
// went by what it found then.
TEST(MachinePower, TwoLogonsStartedTogetherPowerThePcOnOnce) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  PowerOff(dir);
  const fs::path recordLock = dir / "state" / "power.json.lock";
  const int held = ::open(recordLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const fs::path outputs[] = {folder.Path() / "logon-1.txt", folder.Path() / "logon-2.txt"};
  const pid_t logons[] = {StartFwsim({"logon", dir.string()}, outputs[0]),
                          StartFwsim({"logon", dir.string()}, outputs[1])};
  const bool started = logons[0] > 0 && logons[1] > 0;
  // Only a hung logon reaches the safety net.
  const auto safetyNet = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (started && WaitersFor(recordLock) < 2 && std::chrono::steady_clock::now() < safetyNet) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(WaitersFor(recordLock), 2);
  ::close(held);
  std::string said;
  for (const pid_t logon : logons) {
    if (logon <= 0) continue;
    int status = -1;
    ASSERT_EQ(::waitpid(logon, &status, 0), logon);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  ASSERT_TRUE(started);
  for (const fs::path& output : outputs) said += Contents(output);
  std::size_t poweredOn = 0;
  for (std::size_t at = said.find("Powered on"); at != std::string::npos;
       at = said.find("Powered on", at + 1)) {
    ++poweredOn;
  }
  EXPECT_EQ(poweredOn, 1u) << said;
  EXPECT_NE(said.find("Powered on (power cycle 1)\n"), std::string::npos) << said;
  std::size_t cycles = 0;
  for (const auto& record : sim::Trace::ReadFile(dir / "trace.jsonl")) {
    if (record.value("type", "") == "power-cycle") ++cycles;
  }
  EXPECT_EQ(cycles, 1u);
  std::string error;
  const auto machine = sim::Machine::Open(dir, &error);
  ASSERT_NE(machine, nullptr) << error;
  EXPECT_EQ(machine->PowerCycleCount(), 1u);
  EXPECT_FALSE(machine->PoweredOff());
}

}  // namespace
