#include "road_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fwsim_in_process.h"
#include "fwsim_runner.h"
#include "process_tree.h"
#include "run_report.h"
#include "run_watch.h"

extern char** environ;

namespace road_test {
namespace {

// Host time a run may take before it is stopped: far beyond any road of
// these tests under the sanitizers on a machine loaded several times over
// (the flow runs that move bank images as small pieces took over three
// minutes there). The last resort only: a run is watched on the machine's
// clock (RunWatch), and only a run on a slow clock that goes on and on
// reaches this.
constexpr auto kSafetyNet = std::chrono::minutes(15);

struct Child {
  pid_t pid = -1;
  std::filesystem::path outputFile;
};

// Starts `argv` on the machine with its output in a file beside the machine.
Child Start(const RoadMachine& machine, std::vector<std::string> argv, const std::string& name) {
  Child child;
  child.outputFile = machine.Folder().parent_path() / (name + "-output.txt");
  std::vector<std::string> environment;
  std::string sanitizer = "ASAN_OPTIONS=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    if (setting.rfind("FLASHWRIGHT_", 0) == 0 || setting.rfind("QT_QPA_PLATFORM=", 0) == 0) {
      continue;
    }
    if (setting.rfind(sanitizer, 0) == 0) {
      sanitizer = setting + ":";
      continue;
    }
    environment.push_back(setting);
  }
  // A sanitized build looks for leaks at every process's end, a second of
  // CPU for the program with the simulator loaded; the program's code is
  // checked for leaks where the engine, worker and shell tests run it in
  // their own processes, so its runs here (and the logon's) skip the look.
  environment.push_back(sanitizer + "detect_leaks=0");
  environment.push_back("FLASHWRIGHT_MACHINE=" + machine.Folder().string());
  environment.push_back("FLASHWRIGHT_DEBUG=1");
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& setting : environment) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, child.outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
    child.pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Ending {
  bool ended = false;
  int exitCode = -1;
  bool reached = false;
  std::string stoppedShort;  // why the run was stopped short of `reached` or its end
};

// How often the awaited state is looked for while the child runs.
constexpr int kLookEveryMs = 20;

// Sleeps until the child ends or the look period passes, whichever comes
// first: a run that ends is seen at once, not at the next look.
void PauseWhileRunning(int pidfd) {
  if (pidfd < 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLookEveryMs));
    return;
  }
  pollfd ready{pidfd, POLLIN, 0};
  (void)::poll(&ready, 1, kLookEveryMs);
}

void StopTree(pid_t root) {
  for (pid_t pid : ProcessTree(root)) ::kill(pid, SIGKILL);
}

// Waits for the child's end. When `reached` holds first, the child (with
// `stopChildren`, the processes it started instead) is stopped. The whole
// run is stopped when the watch gives up on it before that, or when it
// outlives the safety net.
Ending Await(const Child& child, const std::function<bool()>& reached, bool stopChildren,
             RunWatch& watch) {
  Ending ending;
  if (child.pid < 0) return ending;
  const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
  // Readable once the child has ended (-1 on a kernel without pidfds). By
  // its system call: glibc 2.36 declares the wrapper without C linkage.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child.pid, 0));
  int status = 0;
  bool stopped = false;
  for (;;) {
    if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
      ending.ended = !stopped || stopChildren;
      ending.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (!stopped && reached && reached()) {
      ending.reached = true;
      stopped = true;
      if (stopChildren) {
        for (pid_t pid : ChildrenOf(child.pid)) ::kill(pid, SIGKILL);
      } else {
        ::kill(child.pid, SIGKILL);
      }
    }
    // Once the awaited state came, the run only has to end.
    if (!stopped) ending.stoppedShort = watch.Verdict();
    const bool outlived = std::chrono::steady_clock::now() >= deadline;
    if (outlived && !stopped) {
      ending.stoppedShort = "it outlived the safety net of " +
                            std::to_string(std::chrono::minutes(kSafetyNet).count()) +
                            " min of the host's time";
    }
    if (!ending.stoppedShort.empty() || outlived) {
      StopTree(child.pid);
      (void)::waitpid(child.pid, &status, 0);
      ending.ended = false;
      break;
    }
    PauseWhileRunning(pidfd);
  }
  if (pidfd >= 0) ::close(pidfd);
  if (!ending.reached && reached) ending.reached = reached();
  return ending;
}

// The test's failure for a run stopped short: what it waited for, why the
// run was stopped, and what the program shows in the run's debugger output.
void ReportStop(const std::string& awaited, const std::string& why,
                const std::string& debugOutput) {
  ADD_FAILURE() << "Waited for " << awaited << ", and stopped the run: " << why << ".\n"
                << WhatTheProgramShows(debugOutput);
}

// What a wait awaits, as its failure names it.
std::string Awaited(const RunWait& wait, const std::function<bool()>& reached,
                    const std::string& end) {
  if (!wait.awaited.empty()) return wait.awaited;
  std::string named = reached ? NameOf(reached) : std::string();
  if (!named.empty()) return named;
  return reached ? "the state the test awaits" : end;
}

ProgramEnd RunAndAwait(const RoadMachine& machine, const std::function<bool()>& reached,
                       const RunWait& wait) {
  const std::size_t debugFrom = machine.DebugOutput().size();
  const Child child =
      Start(machine, {(machine.ProgramFolder() / "Flashwright.exe").string()}, "program");
  RunWatch watch(child.pid, machine, wait);
  const Ending ending = Await(child, reached, false, watch);
  ProgramEnd end;
  end.ended = ending.ended && !ending.reached;
  end.exitCode = ending.exitCode;
  end.reached = ending.reached;
  end.output = ReadAll(child.outputFile);
  end.stoppedShort = ending.stoppedShort;
  if (!end.stoppedShort.empty()) {
    ReportStop(Awaited(wait, reached, "the program's end"), end.stoppedShort,
               machine.DebugOutput(debugFrom));
  }
  return end;
}

}  // namespace

ProgramEnd RunProgram(const RoadMachine& machine, const RunWait& wait) {
  return RunAndAwait(machine, {}, wait);
}

ProgramEnd RunProgramUntil(const RoadMachine& machine, const std::function<bool()>& reached,
                           const RunWait& wait) {
  return RunAndAwait(machine, reached, wait);
}

ToolEnd Logon(const RoadMachine& machine, const std::function<bool()>& reached,
              const RunWait& wait) {
  const std::size_t debugFrom = machine.DebugOutput().size();
  const Child child =
      Start(machine, {sim_test::FwsimPath().string(), "logon", machine.Folder().string()}, "logon");
  RunWatch watch(child.pid, machine, wait);
  const Ending ending = Await(child, reached, true, watch);
  ToolEnd end{ending.ended ? ending.exitCode : -1, ending.reached, ReadAll(child.outputFile),
              ending.stoppedShort};
  if (!end.stoppedShort.empty()) {
    ReportStop(Awaited(wait, reached, "the end of the logon's programs"), end.stoppedShort,
               machine.DebugOutput(debugFrom));
  }
  return end;
}

std::function<bool()> DebugGains(const RoadMachine& machine, const std::string& text) {
  const std::size_t from = machine.DebugOutput().size();
  return Named("the debugger output to gain \"" + text + "\"", [&machine, text, from] {
    return machine.DebugOutput(from).find(text) != std::string::npos;
  });
}

ToolEnd Fwsim(const std::string& command, const RoadMachine& machine) {
  const sim_test::ToolRun run = sim_test::FwsimInProcess({command, machine.Folder().string()});
  return {run.exitCode, false, run.output, {}};
}

}  // namespace road_test
