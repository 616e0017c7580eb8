// The QC1500 line's 1024-bit OTP read back through the controller's own OTP
// registers, a byte at a time, as a factory tool would: power and mode on,
// one read command per byte, then mode and power off again.
#pragma once

#include <vector>

#include "le_words.h"
#include "sim/nvme/controller.h"
#include "win/types.h"

namespace test_support {

// The OTP's 128 bytes; an access the drive refuses reads as 0x00 (never a
// blank byte), so that a test cannot take a dead OTP for an empty one.
inline std::vector<BYTE> ReadOtpThroughRegisters(sim::nvme::Controller& drive) {
  auto write = [&drive](DWORD address, DWORD value) {
    return drive.WriteMemory(address, LeWordBytes(value));
  };
  constexpr DWORD kPower = 0xFF50103C;
  constexpr DWORD kMode = 0xFF501588;
  constexpr DWORD kCommand = 0xFF501604;
  constexpr DWORD kData = 0xFF501608;
  std::vector<BYTE> bytes;
  const bool on = write(kPower, 0x40400000) && write(kMode, 7);
  for (DWORD at = 0; at < 1024; at += 8) {
    BYTE word[4] = {};
    const bool read =
        on && write(kCommand, 0x05 | (at << 8) | (8u << 20)) && drive.ReadMemory(kData, word);
    bytes.push_back(read ? word[0] : 0x00);
  }
  (void)write(kMode, 1);
  (void)write(kPower, 0);
  return bytes;
}

}  // namespace test_support
