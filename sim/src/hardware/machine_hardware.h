// Physical memory and PCI configuration spaces of the served machine, as the
// platform's kernel surface reaches them (platform/machine/hardware.h).
//
// Physical memory: the ECAM window that the machine's MCFG table places over
// the configuration spaces of its buses, and memory everywhere else below
// 64 GiB (zero until written); nothing from 64 GiB on is decoded.
// Configuration spaces: the root ports and the controllers of the topology,
// each from its reset image (pci_config_image.h); a function that is not
// there reads all ones through ECAM and nothing through the HAL.
//
// What is written persists in the machine folder (state/hardware/): the
// configuration spaces that changed and the RAM pages that were written.
#pragma once

#include "platform/machine/hardware.h"

namespace sim::hardware {

[[nodiscard]] platform::machine::Hardware& ServedHardware();

inline constexpr ULONGLONG kPhysicalEnd = 0x1000000000ULL;

}  // namespace sim::hardware
