// The current machine's devices as the tests look them up: the present
// device node of a device key (a device back from a reboot has a new one),
// a disk's key and present node by its number, and an NVMe drive model's
// controller, for reading back what reached its memory.
#pragma once

#include <cfgmgr32.h>

#include <string>

#include "sim/nvme/controller.h"

namespace test_support {

// 0 while the device is away.
[[nodiscard]] DEVINST PresentInstance(const std::string& key);
// Empty for a disk the machine does not have.
[[nodiscard]] std::string DiskKey(DWORD number);
[[nodiscard]] DEVINST DiskInstance(DWORD number);
[[nodiscard]] sim::nvme::Controller& NvmeControllerOf(const std::string& key);

}  // namespace test_support
