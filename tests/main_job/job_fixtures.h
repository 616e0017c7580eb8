// The main job run on this build tree as a user runs it, for the main job's
// tests: machines of the tests' own made from a template with the machine's
// clock ten times as fast, the job run to its end or watched while it runs,
// a copy of the build whose package a test alters, and the reading of what
// the job printed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fwsim_runner.h"
#include "road_trace.h"
#include "sim/trace.h"
#include "test_machine.h"

extern char** environ;

namespace main_job_test {

namespace fs = std::filesystem;
using nlohmann::json;
using sim_test::Fwsim;
using sim_test::ShellQuote;
using sim_test::ToolRun;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the stage under `heading` ("== ..."), up to the next heading.
inline std::vector<std::string> Stage(const std::string& output, const std::string& heading) {
  std::vector<std::string> stage;
  bool inside = false;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("== ", 0) == 0) {
      inside = line.rfind("== " + heading, 0) == 0;
    } else if (inside) {
      stage.push_back(line);
    }
  }
  return stage;
}

// Each of `expected` is part of a line of `lines`, in this order.
inline ::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                          const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& part : expected) {
    while (at < lines.size() && lines[at].find(part) == std::string::npos) ++at;
    if (at == lines.size())
      return ::testing::AssertionFailure() << "no line with \"" << part << "\"";
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// Host time a job may take before the test stops waiting for a line of it:
// far beyond any job here under the sanitizers on a loaded machine; only a
// hung job reaches it.
constexpr auto kSafetyNet = std::chrono::minutes(10);

// This process's environment with the NAME=VALUE `settings` in place of its
// own values of those names.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> environment = settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string setting = *entry;
    const std::string name = setting.substr(0, setting.find('=') + 1);
    if (std::none_of(settings.begin(), settings.end(),
                     [&](const std::string& own) { return own.rfind(name, 0) == 0; })) {
      environment.push_back(setting);
    }
  }
  return environment;
}

// The null-ended list of C strings exec and posix_spawn take (an argument
// vector, an environment), pointing into `words`, which outlive it.
inline std::vector<char*> CStrings(std::vector<std::string>& words) {
  std::vector<char*> list;
  list.reserve(words.size() + 1);
  for (std::string& word : words) list.push_back(word.data());
  list.push_back(nullptr);
  return list;
}

class JobMachine {
 public:
  // A machine from the template (the default one unless named) with these
  // fwsim inject faults, its machine.json changed first by `edit`.
  explicit JobMachine(const std::vector<std::vector<std::string>>& faults = {},
                      const std::function<void(json&)>& edit = {},
                      const std::string& templateName = "default") {
    dir_ = folder_.Path() / "machine";
    if (Fwsim({"new", dir_.string(), "--template", templateName}).exitCode != 0) return;
    Edit([&](json& description) {
      description["clock"]["scale"] = 10.0;
      if (edit) edit(description);
    });
    for (std::vector<std::string> fault : faults) {
      fault.insert(fault.begin(), {"inject", dir_.string()});
      if (Fwsim(fault).exitCode != 0) return;
    }
    ready_ = true;
  }

  [[nodiscard]] bool Ready() const { return ready_; }
  [[nodiscard]] const fs::path& Dir() const { return dir_; }

  void Edit(const std::function<void(json&)>& edit) const {
    json description;
    std::ifstream(dir_ / "machine.json") >> description;
    edit(description);
    std::ofstream(dir_ / "machine.json") << description.dump(2);
  }

  [[nodiscard]] ToolRun Job(const std::vector<std::string>& options = {}) const {
    std::vector<std::string> args = {BUILD_FOLDER};
    args.insert(args.end(), options.begin(), options.end());
    return sim_test::RunProgram(MAIN_JOB, args, {"FLASHWRIGHT_MACHINE=" + dir_.string()});
  }
  // The job run by a shell: `command` with $JOB standing for the job on this
  // build tree, in the folder `cwd`, FLASHWRIGHT_MACHINE set to `named`.
  [[nodiscard]] ToolRun JobInShell(const std::string& command, const fs::path& cwd,
                                   const std::string& named) const {
    const std::string script = "cd " + ShellQuote(cwd.string()) + " && JOB=\"" +
                               std::string(MAIN_JOB) + " " + BUILD_FOLDER + "\" && " + command;
    return sim_test::RunProgram("/bin/bash", {"-c", script}, {"FLASHWRIGHT_MACHINE=" + named});
  }
  // The job with a display: on an Xvfb display of its own, as a person at a
  // screen runs it (scripts/setup installs Xvfb). The machine's user_actions
  // and message_boxes stand for the person.
  [[nodiscard]] ToolRun JobOnDisplay() const {
    return sim_test::RunProgram("/bin/bash", {"-c", OnDisplay({})},
                                {"FLASHWRIGHT_MACHINE=" + dir_.string()});
  }
  // The shell command that runs the job with `options` under Xvfb.
  [[nodiscard]] static std::string OnDisplay(const std::vector<std::string>& options) {
    std::string command = "unset QT_QPA_PLATFORM WAYLAND_DISPLAY && exec " +
                          ShellQuote(ON_OWN_DISPLAY) + " " + ShellQuote(MAIN_JOB) + " " +
                          ShellQuote(BUILD_FOLDER);
    for (const std::string& option : options) command += " " + ShellQuote(option);
    return command;
  }
  // The job run with the build in `build` and these settings beside the
  // machine's.
  [[nodiscard]] ToolRun JobWith(const fs::path& build,
                                const std::vector<std::string>& environment = {}) const {
    std::vector<std::string> settings = {"FLASHWRIGHT_MACHINE=" + dir_.string()};
    settings.insert(settings.end(), environment.begin(), environment.end());
    return sim_test::RunProgram(MAIN_JOB, {build.string()}, settings);
  }
  // The job, interrupted as Ctrl-C does (SIGINT to the job alone) once its
  // output holds `text`.
  [[nodiscard]] ToolRun JobInterruptedAt(const std::string& text) const;
  [[nodiscard]] ToolRun Show() const { return Fwsim({"show", dir_.string()}); }
  [[nodiscard]] const fs::path& Scratch() const { return folder_.Path(); }

  [[nodiscard]] std::string File(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  [[nodiscard]] std::vector<std::string> DebugLines() const {
    std::ifstream in(dir_ / "debug.log");
    std::stringstream all;
    all << in.rdbuf();
    return Lines(all.str());
  }
  // The firmware downloads the drive took, from the trace.
  [[nodiscard]] std::vector<road_test::Download> Downloads() const {
    const auto records = sim::Trace::ReadFile(dir_ / "trace.jsonl");
    return road_test::FirmwareDownloads(road_test::NvmeCommands(records, "nvme1"));
  }
  [[nodiscard]] fs::path ProgramFolder() const {
    return dir_ / "drive_c" / "Program Files" / "Flashwright";
  }
  // The processes that run the program in the machine's folders.
  [[nodiscard]] std::vector<pid_t> Programs() const {
    std::vector<pid_t> programs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
      if (ec || cwd.string().rfind(dir_.string(), 0) != 0) continue;
      const fs::path image = fs::read_symlink(entry.path() / "exe", ec);
      if (!ec && image.filename() == "Flashwright") {
        programs.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
      }
    }
    return programs;
  }
  // Whether a process still works in the machine's folders (the program
  // started in its program folder, fwsim logon in the machine's).
  [[nodiscard]] bool ProcessLeft() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
      if (!ec && cwd.string().rfind(dir_.string(), 0) == 0) return true;
    }
    return false;
  }
  // Ends every process still working in the machine's folders: what a job
  // that failed to stop its program left running on the test's machine.
  void EndProcessesLeft() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
      if (ec || cwd.string().rfind(dir_.string(), 0) != 0) continue;
      ::kill(static_cast<pid_t>(std::stol(entry.path().filename().string())), SIGKILL);
    }
  }

 private:
  test_support::TempFolder folder_;
  fs::path dir_;
  bool ready_ = false;
};

// The job started on the machine (or another program) and left to run while
// the test watches it: its output goes to a file the test reads as it grows.
class RunningJob {
 public:
  // The job with `options`, under Xvfb `onDisplay`.
  explicit RunningJob(const JobMachine& machine, const std::vector<std::string>& options = {},
                      bool onDisplay = false)
      : RunningJob(onDisplay
                       ? std::vector<std::string>{"/bin/bash", "-c", JobMachine::OnDisplay(options)}
                       : JobWords(options),
                   {"FLASHWRIGHT_MACHINE=" + machine.Dir().string()}, machine.Scratch()) {}
  // `words` run with `settings` over this process's environment, their
  // output in a file of `scratch`.
  RunningJob(std::vector<std::string> words, const std::vector<std::string>& settings,
             const fs::path& scratch)
      : outputFile_(scratch / ("job-output-" + std::to_string(++started_) + ".txt")) {
    std::vector<std::string> environment = EnvironmentWith(settings);
    const std::vector<char*> envp = CStrings(environment);
    const std::vector<char*> argv = CStrings(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The job takes Ctrl-C as a person's: SIGINT as the shell leaves it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  ~RunningJob() { (void)Finish(); }
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;

  [[nodiscard]] std::string Output() const {
    std::ifstream in(outputFile_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Waits until `reached` holds; false when the job ended first (or hung).
  [[nodiscard]] bool Until(const std::function<bool()>& reached) {
    const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
    while (!reached()) {
      if (Ended() || std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // The job's process (-1 once it has ended).
  [[nodiscard]] pid_t Pid() const { return pid_; }
  void Signal(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // Waits for the job's end (a hung job is killed): its exit code and output.
  ToolRun Finish() {
    if (pid_ > 0) {
      (void)Until([] { return false; });
      if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        (void)::waitpid(pid_, &status_, 0);
        pid_ = -1;
      }
    }
    return {WIFEXITED(status_) ? WEXITSTATUS(status_) : -1, Output()};
  }
  // Ends it at once (as a crash does) and waits for it.
  void Kill() {
    Signal(SIGKILL);
    (void)Finish();
  }

 private:
  static std::vector<std::string> JobWords(const std::vector<std::string>& options) {
    std::vector<std::string> words = {MAIN_JOB, BUILD_FOLDER};
    words.insert(words.end(), options.begin(), options.end());
    return words;
  }

  bool Ended() {
    if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ <= 0;
  }

  static inline int started_ = 0;
  fs::path outputFile_;
  pid_t pid_ = -1;
  int status_ = -1;
};

inline ToolRun JobMachine::JobInterruptedAt(const std::string& text) const {
  RunningJob job(*this);
  if (job.Until([&] { return job.Output().find(text) != std::string::npos; })) {
    job.Signal(SIGINT);
  }
  return job.Finish();
}

// The job's own files left in the temporary folder `temp` (its file of its
// programs' debugger output; Qt's runtime folder may stay there).
inline std::vector<fs::path> JobFilesIn(const fs::path& temp) {
  std::vector<fs::path> left;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(temp, ec)) {
    if (entry.path().filename().string().rfind("flashwright-job-", 0) == 0) {
      left.push_back(entry.path());
    }
  }
  return left;
}

// The job's one line for what it cannot use: nothing else said, no
// traceback, exit code 2.
inline void ExpectRefusedInOneLine(const ToolRun& run, const std::string& says) {
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_EQ(Lines(run.output).size(), 1u) << run.output;
  EXPECT_EQ(run.output.rfind("main job: ", 0), 0u) << run.output;
  EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Traceback"), std::string::npos) << run.output;
}

// A build tree of the test's own: this tree's program and fwsim, and a copy
// of its package that `change` may alter.
class BuildCopy {
 public:
  explicit BuildCopy(const std::function<void(const fs::path& res)>& change) {
    const fs::path built = BUILD_FOLDER;
    for (const char* file : {"sim/fwsim", "Flashwright/Flashwright"}) {
      fs::create_directories((Path() / file).parent_path());
      fs::create_symlink(built / file, Path() / file);
    }
    fs::create_directories(Path() / "package");
    fs::copy(built / "package" / "Res", Path() / "package" / "Res", fs::copy_options::recursive);
    change(Path() / "package" / "Res");
  }
  [[nodiscard]] fs::path Path() const { return folder_.Path() / "build"; }

 private:
  test_support::TempFolder folder_;
};

}  // namespace main_job_test
