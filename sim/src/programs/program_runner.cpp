// The machine's side of CreateProcessW: which files it can run, and running
// them (its own tools on the caller's thread, other executables as host
// processes). Every start and end is in the trace.
#include "program_runner.h"

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <fstream>

#include "common/file_lock.h"
#include "common/state_files.h"
#include "host_process.h"
#include "platform/machine/services.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "sim/trace.h"
#include "tool_table.h"
#include "win/base.h"

namespace sim {
namespace {

constexpr std::string_view kMarker = "#!fwsim-program ";

// The tool a program file starts, or empty.
std::string ToolName(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line.rfind(kMarker, 0) != 0) return {};
  line.erase(0, kMarker.size());
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

bool IsHostExecutable(const std::filesystem::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         (status.st_mode & S_IXUSR) != 0;
}

std::string StdHandles(const platform::machine::ProgramStart& start) {
  std::string handles;
  handles += start.input ? "i" : "-";
  handles += start.output ? "o" : "-";
  handles += start.error ? "e" : "-";
  return handles;
}

}  // namespace

bool MachinePrograms::CanRun(const std::filesystem::path& hostImage) {
  return FindTool(ToolName(hostImage)) != nullptr || IsHostExecutable(hostImage);
}

DWORD MachinePrograms::Run(const platform::machine::ProgramStart& start) {
  Machine& machine = Machine::Current();
  const std::string tool = ToolName(start.hostImage);
  // "parent_pid" is the id this process knows itself by: whoever started
  // this process (a logon it ran, a job that follows its programs) tells the
  // processes it started from those of every other process of the machine.
  machine.GetTrace().Event("process-start",
                           {{"pid", start.processId},
                            {"parent_pid", GetCurrentProcessId()},
                            {"image", platform::ToUtf8(start.imagePath)},
                            {"command_line", platform::ToUtf8(start.commandLine)},
                            {"current_directory", platform::ToUtf8(start.currentDirectory)},
                            {"creation_flags", start.creationFlags},
                            {"inherit_handles", start.inheritHandles},
                            {"inherited_handles", start.inheritedHandleCount},
                            {"std_handles", StdHandles(start)},
                            {"tool", tool}});
  DWORD exitCode = 1;
  if (Tool run = FindTool(tool)) {
    const ProgramContext context(start, machine);
    exitCode = run(context);
  } else {
    exitCode = RunHostProcess(start, machine.Folder());
  }
  machine.GetTrace().Event("process-exit", {{"pid", start.processId}, {"exit_code", exitCode}});
  return exitCode;
}

DWORD MachinePrograms::NewProcessId() {
  // The next id is kept in the lock file that every process of the machine
  // takes its turn on, so ids of processes that different processes start
  // never meet. Ids are multiples of 4 from 0x1000, as Windows gives them.
  constexpr DWORD kFirstProcessId = 0x1000;
  constexpr DWORD kProcessIdStep = 4;
  const std::filesystem::path state = Machine::Current().Folder() / "state";
  std::error_code ec;
  std::filesystem::create_directories(state, ec);
  const std::filesystem::path lockFile = state / "process_ids.lock";
  const FileLock turn(lockFile);
  if (!turn.Held()) platform::machine::CannotLoad(lockFile.string() + ": cannot be opened");
  std::array<BYTE, sizeof(DWORD)> kept{};
  DWORD id = kFirstProcessId;
  if (ReadAllAt(turn.Descriptor(), kept, 0)) std::memcpy(&id, kept.data(), sizeof(id));
  DWORD next = id + kProcessIdStep;
  if (next < kFirstProcessId) next = kFirstProcessId;  // after 2^32 ids
  std::memcpy(kept.data(), &next, sizeof(next));
  if (!WriteAllAt(turn.Descriptor(), kept, 0)) {
    platform::machine::CannotLoad(lockFile.string() + ": cannot be written");
  }
  return id;
}

bool InstallProgram(const std::filesystem::path& hostFile, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(hostFile.parent_path(), ec);
  std::ofstream out(hostFile, std::ios::binary | std::ios::trunc);
  out << kMarker << name << "\r\n";
  return static_cast<bool>(out);
}

}  // namespace sim
