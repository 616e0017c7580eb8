// fwsim's commands. Each takes the words after its name and returns the exit
// code: 0 done, 1 failed, 2 usage error.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sim {
class Machine;
}

namespace fwsim {

using Args = std::vector<std::string>;

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// The whole command line after the program's name: the command's name, then
// its words. Usage errors are found before any machine is touched.
int Run(const Args& words);

int Templates(const Args& args);
int New(const Args& args);
int Show(const Args& args);
int PowerCycle(const Args& args);
int TraceCommand(const Args& args);
int Inject(const Args& args);
int Exec(const Args& args);
int Logon(const Args& args);

// Prints "fwsim: <message>" and the hint to --help; returns kUsage.
int UsageError(const std::string& command, const std::string& message);
bool WantsHelp(const Args& args);

// DIR as given, or the default machine's folder for "default" when no such
// folder exists here. Also selects it as the process's machine, so that the
// platform's own machine is the one the command works on.
std::filesystem::path MachineFolder(const std::string& dir);

// The machine in DIR (as MachineFolder names it), opened. A folder that holds
// no machine is refused as a usage error (kUsage), a machine that cannot be
// loaded with kFailed: the reason is printed, *exitCode set, nothing created.
[[nodiscard]] std::unique_ptr<sim::Machine> OpenMachine(const std::string& command,
                                                        const std::string& dir, int* exitCode);

}  // namespace fwsim
