// ExitWindowsEx: the machine records the power-off, then the session ends
// and this process with it.
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "os/token_privileges.h"
#include "platform/machine/services.h"
#include "platform/session.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/debug.h"
#include "win/session.h"

namespace platform::session {
namespace {

struct Handler {
  std::mutex mutex;
  EndHandler handler;
};

Handler& TheHandler() {
  static Handler handler;
  return handler;
}

// A forced end: nothing of the program runs after it.
[[noreturn]] void EndProcess() {
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace

void SetEndHandler(EndHandler handler) {
  Handler& held = TheHandler();
  std::lock_guard lock(held.mutex);
  held.handler = std::move(handler);
}

}  // namespace platform::session

BOOL ExitWindowsEx(UINT flags, DWORD) {
  constexpr UINT kKnownFlags =
      EWX_SHUTDOWN | EWX_REBOOT | EWX_FORCE | EWX_POWEROFF | EWX_FORCEIFHUNG;
  const UINT action = flags & (EWX_SHUTDOWN | EWX_REBOOT | EWX_POWEROFF);
  // A restart is not a power cycle the machine can take (the drives keep
  // their power through it); only log-off, shut-down and power-off are.
  if ((flags & ~kKnownFlags) != 0 || (action & EWX_REBOOT) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (action != EWX_LOGOFF && !platform::privileges::IsEnabled(L"SeShutdownPrivilege")) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  if (action != EWX_LOGOFF) {
    std::string error;
    if (!platform::machine::Current().PowerOff(&error)) {
      OutputDebugStringW(
          (L"ExitWindowsEx: the machine cannot power off: " + platform::FromUtf8(error) + L"\n")
              .c_str());
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
  }
  platform::session::EndHandler handler;
  {
    auto& held = platform::session::TheHandler();
    std::lock_guard lock(held.mutex);
    handler = held.handler;
  }
  if (!handler) platform::session::EndProcess();
  handler(flags);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
