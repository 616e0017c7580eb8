// The process token's privileges as AdjustTokenPrivileges left them, for the
// platform's functions that need one enabled (ExitWindowsEx).
#pragma once

#include <string_view>

namespace platform::privileges {

// Whether the privilege of that name ("SeShutdownPrivilege") is enabled.
[[nodiscard]] bool IsEnabled(std::wstring_view name);

}  // namespace platform::privileges
