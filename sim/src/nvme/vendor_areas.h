// Where the vendor side-band commands find what they address in the
// controller's address space (the family's address map holds these windows):
// configuration pages in the SPI NOR, the system-block item staging area in
// RAM, the eMMC behind the controller and the ENE/I2C and QNM buses.
#pragma once

#include "sim/nvme/family.h"

namespace sim::nvme::vendor_areas {

// Configuration pages: 4 KiB each at the top 64 KiB of the NOR, by id.
inline constexpr DWORD kConfigNorOffset = kNorSize - 0x10000;
inline constexpr DWORD kConfigPageBytes = 4096;
inline constexpr DWORD kConfigPages = 15;  // the last sector keeps the settings

// System-block items: 512 bytes per item in RAM, or a byte offset into the
// same area for the offset form.
inline constexpr DWORD kSblkItemBase = 0xA0000000 + kNorSize + 0x00100000;
inline constexpr DWORD kSblkItemBytes = 512;
inline constexpr DWORD kSblkAreaBytes = 0x8000;

// The eMMC's bytes, and the ENE/I2C and QNM bus spaces, as windows.
inline constexpr DWORD kEmmcBase = 0xB8000000;
inline constexpr DWORD kEmmcBytes = 0x01000000;
inline constexpr DWORD kSideBusBase = 0xB9000000;
inline constexpr DWORD kSideBusBytes = 0x01000000;
inline constexpr DWORD kQnmBase = 0xBA000000;
inline constexpr DWORD kQnmBytes = 0x00010000;

}  // namespace sim::nvme::vendor_areas
