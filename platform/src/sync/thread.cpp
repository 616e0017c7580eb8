// Threads created through CreateThread, and thread and process identity.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "platform/waitable.h"
#include "win/base.h"
#include "win/thread.h"

namespace {

// Thread ids are handed out by the platform (multiples of 4, as on Windows),
// so that CreateThread can report the id before the thread runs.
std::atomic<DWORD> g_nextThreadId{0x104};
thread_local DWORD t_threadId = 0;

DWORD NewThreadId() { return g_nextThreadId.fetch_add(4); }

class Thread final : public platform::Waitable, public std::enable_shared_from_this<Thread> {
 public:
  Thread(DWORD id, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD suspendCount)
      : id_(id), routine_(routine), parameter_(parameter), suspendCount_(suspendCount) {}

  bool IsSignaled() const override { return finished_; }

  [[nodiscard]] DWORD ExitCode() const {
    DWORD code = 0;
    ReadState([&] { code = exitCode_; });
    return code;
  }

  // Starts the host thread; false when the system has none to give.
  [[nodiscard]] bool Start() {
    try {
      std::thread([self = shared_from_this()] { self->Run(); }).detach();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  // Returns the previous count; starts the thread when it reaches 0.
  [[nodiscard]] DWORD Resume(bool* failed) {
    DWORD previous = 0;
    bool startNow = false;
    ChangeState([&] {
      previous = suspendCount_;
      if (suspendCount_ > 0 && --suspendCount_ == 0) startNow = true;
    });
    *failed = startNow && !Start();
    return previous;
  }

  // Returns the previous count, or false in *supported for a running thread.
  [[nodiscard]] DWORD Suspend(bool* supported) {
    DWORD previous = 0;
    ChangeState([&] {
      previous = suspendCount_;
      *supported = suspendCount_ > 0;
      if (*supported) ++suspendCount_;
    });
    return previous;
  }

 private:
  void Run() {
    t_threadId = id_;
    DWORD result = 0;
    try {
      result = routine_(parameter_);
    } catch (const std::exception& error) {
      // An exception escaping a thread ends the process on Windows too.
      std::fprintf(stderr, "fatal: unhandled exception in thread %u: %s\n", id_, error.what());
      std::abort();
    }
    ChangeState([&] {
      exitCode_ = result;
      finished_ = true;
    });
  }

  const DWORD id_;
  const LPTHREAD_START_ROUTINE routine_;
  const LPVOID parameter_;
  // Guarded by the wait lock:
  DWORD suspendCount_;
  DWORD exitCode_ = STILL_ACTIVE;
  bool finished_ = false;
};

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE startAddress,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  if (startAddress == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DWORD id = NewThreadId();
  const bool suspended = (creationFlags & CREATE_SUSPENDED) != 0;
  auto thread = std::make_shared<Thread>(id, startAddress, parameter, suspended ? 1 : 0);
  if (!suspended && !thread->Start()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId != nullptr) *threadId = id;
  return platform::RegisterHandle(std::move(thread));
}

DWORD ResumeThread(HANDLE handle) {
  auto thread = platform::LookupHandleAs<Thread>(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  bool failed = false;
  const DWORD previous = thread->Resume(&failed);
  if (failed) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<DWORD>(-1);
  }
  return previous;
}

DWORD SuspendThread(HANDLE handle) {
  auto thread = platform::LookupHandleAs<Thread>(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  bool supported = false;
  const DWORD previous = thread->Suspend(&supported);
  if (!supported) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  return previous;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  auto thread = platform::LookupHandleAs<Thread>(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = thread->ExitCode();
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = NewThreadId();
  return t_threadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

// Pseudo handles: they name the caller wherever it uses them.
HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
