#include "host_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process_command_line.h"
#include "platform/text.h"
#include "program_context.h"
#include "winerror.h"

extern char** environ;

namespace sim {
namespace {

int DescriptorOf(const std::shared_ptr<platform::IoObject>& object) {
  return object ? object->HostDescriptor() : -1;
}

// A handle the program passed becomes the child's descriptor. Without one,
// the child reads nothing; what it writes on the host (Qt's notes, the
// debugger echo of FLASHWRIGHT_DEBUG) goes where the starting process's
// output goes, as for any host process, so that a program started by a
// logon task is not silenced. On the machine the child has no standard
// handles either way.
void PassOrKeep(posix_spawn_file_actions_t* actions, int descriptor, int target) {
  if (descriptor >= 0) {
    posix_spawn_file_actions_adddup2(actions, descriptor, target);
  } else if (target == 0) {
    posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_RDONLY, 0);
  }
}

// The user session's runtime folder, which a Linux desktop's logon gives its
// programs in XDG_RUNTIME_DIR: the machine's own (state/runtime, the owner's
// alone, as the toolkit requires), for a program whose environment names
// none. Without one the program's toolkit notes its absence on the output
// of whoever started the program (fwsim logon's). Empty when it cannot be
// made.
std::string SessionRuntimeFolder(const std::filesystem::path& machineFolder) {
  const std::filesystem::path folder = machineFolder / "state" / "runtime";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder.string();
}

}  // namespace

DWORD RunHostProcess(const platform::machine::ProgramStart& start,
                     const std::filesystem::path& machineFolder) {
  std::vector<std::string> arguments = {start.hostImage.string()};
  const std::wstring_view line = start.commandLine;
  for (const std::wstring& argument :
       platform::SplitCommandLine(line.substr(ProgramTokenEnd(line)))) {
    arguments.push_back(platform::ToUtf8(argument));
  }
  std::vector<std::string> environment;
  for (char** at = environ; *at != nullptr; ++at) {
    const std::string entry = *at;
    if (entry.rfind("FLASHWRIGHT_MACHINE=", 0) == 0 ||
        entry.rfind("FLASHWRIGHT_COMMAND_LINE=", 0) == 0 ||
        entry.rfind("FLASHWRIGHT_CURRENT_DIRECTORY=", 0) == 0 || entry == "XDG_RUNTIME_DIR=")
      continue;
    environment.push_back(entry);
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime == nullptr || *runtime == '\0') {
    if (const std::string folder = SessionRuntimeFolder(machineFolder); !folder.empty()) {
      environment.push_back("XDG_RUNTIME_DIR=" + folder);
    }
  }
  // What the program reads back of its start: its machine, its command line
  // and the folder it runs in.
  environment.push_back("FLASHWRIGHT_MACHINE=" + machineFolder.string());
  environment.push_back("FLASHWRIGHT_COMMAND_LINE=" + platform::ToUtf8(start.commandLine));
  environment.push_back("FLASHWRIGHT_CURRENT_DIRECTORY=" +
                        platform::ToUtf8(start.currentDirectory));

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  PassOrKeep(&actions, DescriptorOf(start.input), 0);
  PassOrKeep(&actions, DescriptorOf(start.output), 1);
  PassOrKeep(&actions, DescriptorOf(start.error), 2);
  pid_t pid = 0;
  const int failed =
      posix_spawn(&pid, arguments[0].c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return ERROR_BAD_EXE_FORMAT;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 0xC000013A;
}

}  // namespace sim
