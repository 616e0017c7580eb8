// Runs the fwsim tool (built beside the tests), or another program, as a
// subprocess.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace sim_test {

struct ToolRun {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

inline std::filesystem::path FwsimPath() {
  // <build>/tests/sim_tests -> <build>/sim/fwsim
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "sim" /
         "fwsim";
}

inline std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A program built beside the test programs (<build>/tests/<name>).
inline std::filesystem::path TestProgramPath(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

// Runs `program` with `args`, with the NAME=VALUE settings of `environment`
// added to this process's environment.
inline ToolRun RunProgram(const std::filesystem::path& program,
                          const std::vector<std::string>& args,
                          const std::vector<std::string>& environment = {}) {
  std::string command;
  if (!environment.empty()) {
    command = "env";
    for (const auto& setting : environment) command += " " + ShellQuote(setting);
    command += " ";
  }
  command += ShellQuote(program.string());
  for (const auto& arg : args) command += " " + ShellQuote(arg);
  command += " 2>&1";
  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> chunk;
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
    run.output.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

inline ToolRun Fwsim(const std::vector<std::string>& args) { return RunProgram(FwsimPath(), args); }

}  // namespace sim_test
