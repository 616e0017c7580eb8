// How this process ends when its session ends (ExitWindowsEx). By default it
// ends at once with exit code 0, before ExitWindowsEx returns, as a forced
// shutdown ends the programs of the session without asking them. A test
// that powers the machine off installs a handler that keeps it alive: the
// handler gets the ExitWindowsEx flags and ExitWindowsEx then returns TRUE.
#pragma once

#include "platform/api.h"

#include <functional>

#include "win/types.h"

namespace platform::session {

using EndHandler = std::function<void(UINT flags)>;
// Replaces the handler; an empty one restores the default.
PLATFORM_API void SetEndHandler(EndHandler handler);

}  // namespace platform::session
