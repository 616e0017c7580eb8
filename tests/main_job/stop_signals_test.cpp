// Stop signals (Ctrl-C, SIGTERM, SIGHUP) that reach the main job at moments
// a person meets rather than aims at; each test makes its moment come on
// purpose.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "job_fixtures.h"

namespace {

using namespace main_job_test;

// Whether process `pid` holds `signal` back (blocked) or has a handler of
// its own for it: from then on the signal waits for, or reaches, the job's
// handling instead of its default action.
bool HoldsOrCatches(pid_t pid, int signal) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  unsigned long long held = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigCgt:", 0) == 0) {
      held |= std::stoull(line.substr(7), nullptr, 16);
    }
  }
  return (held & (1ULL << (signal - 1))) != 0;
}

// A stop signal in the job's first moments, while the interpreter starts and
// reads the job's modules: the job ends in one line with the signal's exit
// code and touches nothing (it once ended with a traceback, by the signal or
// with exit code 1). The job holds the three back from its first instant
// (env --block-signal): each is sent once the job's process holds it, the
// first moment it is the job's to take.
TEST(MainJob, AStopSignalAsTheJobStartsEndsItInOneLine) {
  const struct {
    int signal;
    int exitCode;
    const char* said;
  } cases[] = {{SIGINT, 130, "main job: interrupted\n"},
               {SIGTERM, 143, "main job: interrupted by SIGTERM\n"},
               {SIGHUP, 129, "main job: interrupted by SIGHUP\n"}};
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  const fs::path temp = machine.Scratch() / "tmp";
  fs::create_directories(temp);
  for (const auto& c : cases) {
    SCOPED_TRACE(::strsignal(c.signal));
    RunningJob job({MAIN_JOB, BUILD_FOLDER},
                   {"FLASHWRIGHT_MACHINE=" + machine.Dir().string(), "TMPDIR=" + temp.string()},
                   machine.Scratch());
    const bool held = job.Until([&] { return HoldsOrCatches(job.Pid(), c.signal); });
    if (held) job.Signal(c.signal);
    const ToolRun run = job.Finish();
    ASSERT_TRUE(held) << run.output;
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_EQ(run.output, c.said);
    EXPECT_FALSE(fs::exists(machine.ProgramFolder()));
    EXPECT_EQ(JobFilesIn(temp), std::vector<fs::path>{});
  }
}

// A stop signal while the job starts one of its processes (the program, or
// fwsim logon, whose task starts it at logon): the job stops that process and
// ends with the summary of what is left (it once said "main job:
// interrupted" alone, the process running on unwatched). The interpreter's
// sitecustomize from signal_at_start/ sends the signal right after the
// process began, before the start returns to the job.
TEST(MainJob, AStopSignalAsTheJobStartsAProcessStopsIt) {
  const struct {
    const char* row;
    bool untilPowerOff;   // a first run leaves the check at logon waiting
    const char* atStart;  // the signal, and a word of the started command
    int exitCode;
    std::vector<std::string> summary;
  } cases[] = {
      {"the program's start",
       false,
       "SIGTERM Flashwright.exe",
       143,
       {"result:   interrupted by SIGTERM"}},
      {"the logon's start",
       true,
       "SIGINT logon",
       130,
       {"result:   interrupted",
        "the program's check of the update waits for a restart (DeviceState 11, logon task "
        "\"flashwright_autorun\")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    JobMachine machine;
    ASSERT_TRUE(machine.Ready());
    if (c.untilPowerOff) {
      ASSERT_EQ(machine.Job({"--until-power-off"}).exitCode, 0);
    }
    const ToolRun run = machine.JobWith(
        BUILD_FOLDER, {std::string("PYTHONPATH=") + SIGNAL_AT_START, "PYTHONDONTWRITEBYTECODE=1",
                       std::string("SIGNAL_AT_START=") + c.atStart});
    EXPECT_FALSE(machine.ProcessLeft());
    machine.EndProcessesLeft();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE(InOrder(Stage(run.output, "Summary"), c.summary)) << run.output;
    EXPECT_EQ(run.output.find("main job: interrupted"), std::string::npos) << run.output;
  }
}

// Stopped once the drive took the new firmware and before the program stored
// its check after the restart: the summary says what the drive holds, the new
// firmware for its next reset with no check of it to come (it once said
// "C1200R10 -> C1200R10" and nothing more). The test holds the machine's
// registry (its lock) from before the send: the program then waits at the
// first value it stores after the activation, its check's.
TEST(MainJob, StoppedAfterTheActivationTellsWhatTheDriveHolds) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  RunningJob job(machine);
  ASSERT_TRUE(job.Until([&] {
    return job.Output().find("checked the package's image") != std::string::npos;
  })) << job.Output();
  const int registry =
      ::open((machine.Dir() / "registry.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(registry, 0);
  ASSERT_EQ(::flock(registry, LOCK_EX), 0);
  const bool took = job.Until(
      [&] { return job.Output().find("the drive took the new firmware") != std::string::npos; });
  job.Signal(SIGTERM);
  const ToolRun run = job.Finish();
  ::close(registry);
  ASSERT_TRUE(took) << run.output;
  EXPECT_EQ(run.exitCode, 143) << run.output;
  EXPECT_TRUE(InOrder(Stage(run.output, "Summary"),
                      {"firmware: C1200R10 -> C1200R10 (C1200R11 waits for the next reset)",
                       "result:   interrupted by SIGTERM",
                       "state:    the PC is on; nvme1 holds C1200R11 for its next reset, and no "
                       "check of the update waits for the restart (DeviceState 0)"}))
      << run.output;
  EXPECT_FALSE(machine.ProcessLeft());
  const ToolRun shown = machine.Show();
  EXPECT_TRUE(
      InOrder(Lines(shown.output),
              {"  nvme1  runs C1200R10 from slot 1; the next reset activates slot 1 (C1200R11)",
               "  DeviceState = 0 (0x0)", "Scheduled tasks: none"}))
      << shown.output;
}

// The job on a terminal of its own (a pseudo-terminal whose session it
// leads), as a person runs it in a terminal window: the test holds the
// terminal's other side, and closing it is the window closing.
class JobOnTerminal {
 public:
  JobOnTerminal(std::vector<std::string> words, const std::vector<std::string>& settings) {
    std::vector<std::string> environment = EnvironmentWith(settings);
    const std::vector<char*> envp = CStrings(environment);
    const std::vector<char*> argv = CStrings(words);
    int terminal = -1;
    if (::openpty(&side_, &terminal, nullptr, nullptr, nullptr) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // The child makes only the calls a forked process may: a session of
      // its own with the terminal as its controlling terminal.
      ::setsid();
      ::ioctl(terminal, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) ::dup2(terminal, fd);
      ::close(terminal);
      ::close(side_);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(terminal);
    ::fcntl(side_, F_SETFL, O_NONBLOCK);
  }
  ~JobOnTerminal() {
    Close();
    (void)Finish();
  }
  JobOnTerminal(const JobOnTerminal&) = delete;
  JobOnTerminal& operator=(const JobOnTerminal&) = delete;

  // Reads what the job shows until it shows `text`; false when it ended
  // first (or hung).
  [[nodiscard]] bool Until(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
    while (shown_.find(text) == std::string::npos) {
      if (Ended() || side_ < 0 || std::chrono::steady_clock::now() >= deadline) return false;
      pollfd ready{side_, POLLIN, 0};
      (void)::poll(&ready, 1, 5);
      char chunk[4096];
      for (ssize_t n; (n = ::read(side_, chunk, sizeof chunk)) > 0;) {
        shown_.append(chunk, static_cast<std::size_t>(n));
      }
    }
    return true;
  }
  [[nodiscard]] const std::string& Shown() const { return shown_; }
  // The terminal closes: the kernel hangs it up.
  void Close() {
    if (side_ >= 0) ::close(side_);
    side_ = -1;
  }
  // Waits for the job's end (a hung job is killed): its exit code, -1 when a
  // signal ended it.
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
    while (!Ended()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        (void)::waitpid(pid_, &status_, 0);
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  bool Ended() {
    if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }

  int side_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string shown_;
};

// The terminal the job runs in closes (its window closed, its connection
// lost), once the program has registered its task: SIGHUP, which the job
// takes as Ctrl-C. It stops its program, takes its own file of its programs'
// debugger output away and ends with 129, though what it prints reaches
// nobody any more (it once ended at once, its program running on to power
// the PC off later and its file left behind).
TEST(MainJob, ATerminalThatClosesStopsTheJobAndItsProgram) {
  JobMachine machine({}, [](json& description) {
    description["os"]["denied_privileges"] = json::array({"SeShutdownPrivilege"});
  });
  ASSERT_TRUE(machine.Ready());
  const fs::path temp = machine.Scratch() / "tmp";
  fs::create_directories(temp);
  JobOnTerminal job({MAIN_JOB, BUILD_FOLDER},
                    {"FLASHWRIGHT_MACHINE=" + machine.Dir().string(), "TMPDIR=" + temp.string()});
  const bool registered = job.Until("registered the task");
  job.Close();
  const int code = job.Finish();
  ASSERT_TRUE(registered) << job.Shown();
  EXPECT_EQ(code, 129) << job.Shown();
  EXPECT_FALSE(machine.ProcessLeft());
  machine.EndProcessesLeft();
  EXPECT_EQ(JobFilesIn(temp), std::vector<fs::path>{});
  // What the stopped program left: its check waits for a restart.
  EXPECT_TRUE(InOrder(Lines(machine.Show().output),
                      {"  DeviceState = 11 (0xB)", "  \"flashwright_autorun\"  /sc ONLOGON"}));
}

}  // namespace
