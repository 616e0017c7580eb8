// The machine of the engine's drive operations: the default machine (its
// QC1200 "nvme1" and the system drive) with QC1100 NVMe drives in each of
// the modes a controller boots into.
//   qcFull  full firmware (disk 3)
// Every drive runs on a clock a hundred times faster than real time.
#pragma once

#include <cfgmgr32.h>

#include <string>

#include "sim/nvme/controller.h"

namespace drive_test {

inline constexpr char kFullDrive[] = "qcFull";

[[nodiscard]] bool MachineReady();
// The controller's present device instance, found by its key.
[[nodiscard]] DEVINST ControllerInstance(const std::string& key);
// The drive model's controller, for reading back what reached its memory.
[[nodiscard]] sim::nvme::Controller& ControllerOf(const std::string& key);

}  // namespace drive_test
