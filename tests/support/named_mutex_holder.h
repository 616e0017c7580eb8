// Another process of a machine that creates a named mutex (named_mutex_probe,
// built beside the tests) and holds it until it is ended, or killed: the
// machine is the one FLASHWRIGHT_MACHINE names in this process's environment,
// or in `environment` (NAME=VALUE settings that go over it).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fwsim_runner.h"

extern char** environ;

namespace sim_test {

class NamedMutexHolder {
 public:
  explicit NamedMutexHolder(std::string name, const std::vector<std::string>& environment = {}) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
      ::close(input[0]);
      ::close(input[1]);
      return;
    }
    std::vector<std::string> settings = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string setting = *entry;
      const std::string key = setting.substr(0, setting.find('=') + 1);
      bool replaced = false;
      for (const std::string& own : environment) replaced = replaced || own.rfind(key, 0) == 0;
      if (!replaced) settings.push_back(setting);
    }
    std::vector<char*> envp;
    envp.reserve(settings.size() + 1);
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::string program = TestProgramPath("named_mutex_probe").string();
    std::string hold = "hold";
    char* argv[] = {program.data(), name.data(), hold.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    toChild_ = input[1];
    // Its answer, once it holds the mutex.
    char c = 0;
    while (::read(output[0], &c, 1) == 1) {
      answer_ += c;
      if (c == '\n') break;
    }
    ::close(output[0]);
  }
  ~NamedMutexHolder() { Kill(); }
  NamedMutexHolder(const NamedMutexHolder&) = delete;
  NamedMutexHolder& operator=(const NamedMutexHolder&) = delete;

  // What CreateMutexW told it: "handle=<0|1> error=<last error>\n".
  [[nodiscard]] const std::string& Answer() const { return answer_; }
  // Ends it as a program ends: it closes its handle.
  void End() {
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
    Wait();
  }
  // Ends it as a crash does.
  void Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    End();
  }

 private:
  void Wait() {
    if (pid_ <= 0) return;
    int status = 0;
    (void)::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int toChild_ = -1;
  std::string answer_;
};

}  // namespace sim_test
