// The driver host: a kernel-driver service that starts has its module (the
// file its binary path names, a shared object built against ddk/ntddk.h)
// loaded into the process and its DriverEntry run; a stop runs its unload
// routine and unloads the module. A driver that another process of the
// machine started is loaded here on the first open of a name it might serve,
// so every process sees the machine's running drivers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/io_object.h"
#include "win/types.h"

namespace platform::ddk {

// ERROR_SUCCESS, or the Windows error of a start that failed (module missing
// or not loadable, DriverEntry's status).
[[nodiscard]] DWORD StartDriver(const std::wstring& service, const std::wstring& binaryPath);
// Runs the unload routine and unloads the module; nothing when not loaded here.
void StopDriver(const std::wstring& service);

// Opens a symbolic link of a driver (\\.\NAME): nullptr with *found false
// when no driver serves NAME; nullptr with the error in *error when the
// device refuses the open. With `loadRunning`, the machine's running drivers
// that this process has not loaded are loaded first.
[[nodiscard]] std::shared_ptr<IoObject> OpenDriverLink(const DeviceOpenRequest& request,
                                                       bool loadRunning, bool* found, DWORD* error);

}  // namespace platform::ddk
