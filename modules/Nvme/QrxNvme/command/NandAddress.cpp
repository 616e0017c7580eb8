/*
 * Turns a NandAddress record into vendor command words and packs channel, CE and die for the NAND
 * and USB routes. Position masks each coordinate, so a value outside InRange lands on another
 * position instead of spilling into the next field.
 */
#include "command/NandAddress.h"

namespace nand_address {

bool InRange(BYTE channel, BYTE ce, BYTE die) {
  return channel < kChannels && ce < kChipEnables && die < kDies;
}

DWORD Position(const NandAddress& address) {
  // Example: channel 2, ce 3, die 1 gives 1 | 12 | 64 = 77.
  return static_cast<DWORD>(address.die & 3) | static_cast<DWORD>(address.ce & 7) << 2 |
         static_cast<DWORD>(address.channel & 7) << 5;
}

void Apply(const NandAddress& address, NvmeVendorCommand& command) {
  command.cdw12 = static_cast<DWORD>(address.addressHigh) << 16 | address.addressLow;
  command.parameter = address.count;
  command.extra = address.extraByte;
  command.cdw14 = Position(address);
  command.cdw15 = address.dword15;
}

DWORD UsbCoordinates(BYTE channel, BYTE ce, BYTE die, BYTE extra) {
  // Unmasked, so channel 2, ce 3, die 1, extra 0 gives 1 + 12 + 64 = 77, the same as Position
  // while in range.
  return die + ce * 4u + channel * 32u + extra * 256u;
}

}  // namespace nand_address
