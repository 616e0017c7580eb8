// Opening a name of the device namespace on the served machine.
#pragma once

#include <memory>

#include "platform/io_object.h"

namespace sim {

// \\.\ and \\?\ names: interface paths, PhysicalDriveN, volumes by letter,
// ScsiN: adapters and registered driver links. Names that reach nothing fail
// with ERROR_FILE_NOT_FOUND.
[[nodiscard]] std::shared_ptr<platform::IoObject> OpenDeviceName(
    const platform::DeviceOpenRequest& request, DWORD* error);

}  // namespace sim
