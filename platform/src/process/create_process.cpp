// CreateProcessW and the process object: the machine runs the program on a
// thread of its own; the process handle is signaled when the program ends,
// and what the child inherited is let go then.
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "environment.h"
#include "handle_inheritance.h"
#include "platform/machine/services.h"
#include "platform/path_map.h"
#include "platform/waitable.h"
#include "program_search.h"
#include "win/base.h"
#include "win/process.h"
#include "win/thread.h"

namespace {

using platform::machine::ProgramStart;

// The process and its one thread end together: both handles name this state.
class ProcessState final : public platform::Waitable {
 public:
  // Becomes true once Finish runs. Until then ExitCode reports STILL_ACTIVE.
  [[nodiscard]] bool IsSignaled() const override { return finished_; }

  [[nodiscard]] DWORD ExitCode() const {
    DWORD code = 0;
    ReadState([&] { code = exitCode_; });
    return code;
  }

  // The exit code and the finished flag change inside one ChangeState call.
  void Finish(DWORD exitCode) {
    ChangeState([&] {
      exitCode_ = exitCode;
      finished_ = true;
    });
  }

 private:
  DWORD exitCode_ = STILL_ACTIVE;
  bool finished_ = false;
};

// The thread handle: waits and exit code of the same process.
class ProcessThread final : public platform::Waitable {
 public:
  // Shares the process's state, so the thread handle is signaled exactly when the process is.
  explicit ProcessThread(std::shared_ptr<ProcessState> process) : process_(std::move(process)) {}
  [[nodiscard]] bool IsSignaled() const override { return process_->IsSignaled(); }

 private:
  std::shared_ptr<ProcessState> process_;
};

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::vector<std::wstring> EnvironmentFromBlock(const wchar_t* block) {
  std::vector<std::wstring> entries;
  // The block is a run of NUL-terminated strings closed by an empty one. For example, "A=1", NUL,
  // "B=2", NUL, NUL gives two entries.
  for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) entries.emplace_back(at);
  return entries;
}

// A standard handle the child receives: only an inheritable one, and only
// when handles are inherited at all.
std::shared_ptr<platform::IoObject> PassedHandle(HANDLE handle, bool inherit) {
  if (!inherit || !platform::process::IsInheritable(handle)) return nullptr;
  return platform::LookupHandleAs<platform::IoObject>(handle);
}

// Owned through a shared pointer handed to the child's thread. The inherited objects stay alive as
// long as this struct does.
struct Child {
  ProgramStart start;
  std::vector<std::shared_ptr<platform::KernelObject>> inherited;
  std::shared_ptr<ProcessState> state;
};

// Runs on a detached thread. Only exceptions derived from std::exception are turned into an exit
// code here.
void RunChild(std::shared_ptr<Child> child) {
  DWORD exitCode = 1;
  try {
    exitCode = platform::machine::Current().ProgramRunner().Run(child->start);
  } catch (const std::exception&) {
    exitCode = 0xC0000005;  // a program that breaks ends as an access violation would
  }
  // The child's handles close before anyone sees it ended, as when a process exits.
  auto state = std::move(child->state);
  child.reset();
  state->Finish(exitCode);
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL inheritHandles, DWORD creationFlags,
                    LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                    LPPROCESS_INFORMATION processInformation) {
  // At least one of the application name and the command line is needed, along with both info
  // structures.
  if ((applicationName == nullptr && commandLine == nullptr) || startupInfo == nullptr ||
      processInformation == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  DWORD error = ERROR_SUCCESS;
  // The command line is preferred; when only the application name is given, it serves as the whole
  // line.
  const std::wstring line = commandLine != nullptr ? commandLine : applicationName;
  const auto program = platform::process::FindProgram(applicationName, line, &error);
  if (!program) return Fail(error);
  platform::machine::Programs& runner = platform::machine::Current().ProgramRunner();
  if (!runner.CanRun(program->host)) return Fail(ERROR_BAD_EXE_FORMAT);

  auto child = std::make_shared<Child>();
  ProgramStart& start = child->start;
  start.imagePath = program->windowsPath;
  start.hostImage = program->host;
  start.commandLine = line;
  if (currentDirectory != nullptr) {
    start.currentDirectory = platform::ToFullWindowsPath(currentDirectory, &error);
    if (start.currentDirectory.empty()) return Fail(ERROR_DIRECTORY);
  } else {
    start.currentDirectory = platform::CurrentDirectory();
  }
  // A caller's block is read only with CREATE_UNICODE_ENVIRONMENT set. Without the flag, the child
  // gets this process's current entries.
  start.environment = environment != nullptr && (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0
                          ? EnvironmentFromBlock(static_cast<const wchar_t*>(environment))
                          : platform::process::EnvironmentEntries();
  start.creationFlags = creationFlags;
  start.inheritHandles = inheritHandles != FALSE;
  // The inheritable objects are captured now; marks changed after this call do not reach the
  // child.
  if (start.inheritHandles) child->inherited = platform::process::InheritableObjects();
  start.inheritedHandleCount = child->inherited.size();
  // Standard handles are passed only with STARTF_USESTDHANDLES, and each one only if it is marked
  // inheritable and handles are inherited.
  if ((startupInfo->dwFlags & STARTF_USESTDHANDLES) != 0) {
    start.input = PassedHandle(startupInfo->hStdInput, start.inheritHandles);
    start.output = PassedHandle(startupInfo->hStdOutput, start.inheritHandles);
    start.error = PassedHandle(startupInfo->hStdError, start.inheritHandles);
  }
  start.processId = runner.NewProcessId();
  child->state = std::make_shared<ProcessState>();

  // A copy is taken before the thread starts because RunChild moves the state out of the child,
  // possibly before this function registers the handles.
  std::shared_ptr<ProcessState> state = child->state;
  // If thread creation throws, no handle has been registered yet, so the failure leaves nothing
  // behind.
  try {
    std::thread(RunChild, child).detach();
  } catch (const std::exception&) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  }
  processInformation->dwProcessId = start.processId;
  // The thread id is derived from the process id by adding 4.
  processInformation->dwThreadId = start.processId + 4;
  // The child may already have ended by now, in which case the new handle is signaled at once.
  processInformation->hProcess = platform::RegisterHandle(state);
  processInformation->hThread = platform::RegisterHandle(std::make_shared<ProcessThread>(state));
  return TRUE;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto state = platform::LookupHandleAs<ProcessState>(process);
  if (!state) return Fail(ERROR_INVALID_HANDLE);
  if (exitCode == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *exitCode = state->ExitCode();
  return TRUE;
}

// The structure is zeroed with only cb set, so no flags and no standard handles are reported.
void GetStartupInfoW(LPSTARTUPINFOW startupInfo) {
  if (startupInfo == nullptr) return;
  std::memset(startupInfo, 0, sizeof(*startupInfo));
  startupInfo->cb = sizeof(*startupInfo);
}
