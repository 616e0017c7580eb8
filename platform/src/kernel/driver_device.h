// A handle on a driver's device: CreateFile sends IRP_MJ_CREATE, closing the
// handle IRP_MJ_CLOSE, and ReadFile, WriteFile and DeviceIoControl their
// requests with buffered I/O. Every request and its result go to the
// machine's trace.
#pragma once

#include <memory>
#include <string>

#include "platform/io_object.h"

namespace platform::ddk {

// Opens the device behind a folded link name; nullptr with the Windows error
// when the device refuses (an exclusive device already open, the driver's
// create routine failing).
[[nodiscard]] std::shared_ptr<IoObject> OpenDriverDevice(const std::wstring& link,
                                                         const DeviceOpenRequest& request,
                                                         DWORD* error);

}  // namespace platform::ddk
