// The NandAddress record: where a raw NAND command points (channel, chip
// enable, die) and its page address, count and further words. Its fields go
// to the command words of the NAND shape: CDW14 bits 7:0 the position (die
// bits 1:0, CE bits 4:2, channel bits 7:5), CDW12 the address, CDW13 bits
// 15:0 the count and 31:24 the extra byte, CDW15 the last dword.
#pragma once

#include <windows.h>

#include <cstddef>

#include "command/NvmeVendorCommand.h"

struct NandAddress {
  BYTE die = 0;
  BYTE channel = 0;
  BYTE ce = 0;
  BYTE reserved3 = 0;
  WORD addressLow = 0;
  WORD addressHigh = 0;
  WORD count = 0;
  BYTE extraByte = 0;
  BYTE reserved11 = 0;
  DWORD dword15 = 0;
};
static_assert(sizeof(NandAddress) == 16);
static_assert(offsetof(NandAddress, die) == 0);
static_assert(offsetof(NandAddress, channel) == 1);
static_assert(offsetof(NandAddress, ce) == 2);
static_assert(offsetof(NandAddress, addressLow) == 4);
static_assert(offsetof(NandAddress, addressHigh) == 6);
static_assert(offsetof(NandAddress, count) == 8);
static_assert(offsetof(NandAddress, extraByte) == 10);
static_assert(offsetof(NandAddress, dword15) == 12);

namespace nand_address {

inline constexpr BYTE kChannels = 8;
inline constexpr BYTE kChipEnables = 8;
inline constexpr BYTE kDies = 4;

// Whether the coordinates fit their fields (a wider value would address
// another position).
[[nodiscard]] bool InRange(BYTE channel, BYTE ce, BYTE die);
// CDW14 of the NAND shape: die & 3 | (ce & 7) << 2 | (channel & 7) << 5.
[[nodiscard]] DWORD Position(const NandAddress& address);
// Puts the record's fields into the command (CDW12, CDW13 bits 15:0 and
// 31:24, CDW14, CDW15).
void Apply(const NandAddress& address, NvmeVendorCommand& command);
// The coordinates as the USB route carries them in CDW14:
// die + ce x 4 + channel x 32 + extra x 256.
[[nodiscard]] DWORD UsbCoordinates(BYTE channel, BYTE ce, BYTE die, BYTE extra);

}  // namespace nand_address
