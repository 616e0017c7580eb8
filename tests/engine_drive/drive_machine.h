// The machine of the engine's drive operations: the default machine (its
// QC1200 "nvme1" and the system drive) with QC1100 NVMe drives in each of
// the modes a controller boots into.
//   qcFull  full firmware (disk 3)
//   qcChips  SPI code (EA mode), flash chips on channels 0, 1 and 3, the
//            flash type in efuse (disk 4)
//   qcRom   ROM code, GPIO7 strap clear, a chip of another part (disk 5)
//   qc12Spi a QC1200 in EA mode with SPI code of version 0x23 (disk 6)
// Every drive runs on a clock a hundred times faster than real time.
#pragma once

#include <cfgmgr32.h>

#include <string>

#include "sim/nvme/controller.h"

namespace drive_test {

inline constexpr char kFullDrive[] = "qcFull";
inline constexpr char kChipsDrive[] = "qcChips";
inline constexpr char kRomDrive[] = "qcRom";
inline constexpr char kSpiLoaderDrive[] = "qc12Spi";

[[nodiscard]] bool MachineReady();
// The controller's present device instance, found by its key.
[[nodiscard]] DEVINST ControllerInstance(const std::string& key);
// The drive model's controller, for reading back what reached its memory.
[[nodiscard]] sim::nvme::Controller& ControllerOf(const std::string& key);

}  // namespace drive_test
