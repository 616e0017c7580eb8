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

// A blank OTP after the settings step of a part found by its padded ID:
// one record of words 2-5 (flash type, bank mapping), one of words 10-11
// (the ROM configuration value), each word low byte first; the rest blank.
inline std::vector<BYTE> SettingsOtp(DWORD flashType, DWORD bankMapping, DWORD rom) {
  std::vector<BYTE> otp = {0xF0, 0x02};
  for (const DWORD value : {flashType, bankMapping}) {
    const std::vector<BYTE> bytes = LeWordBytes(value);
    otp.insert(otp.end(), bytes.begin(), bytes.end());
  }
  otp.insert(otp.end(), {0xFC, 0x0A});
  const std::vector<BYTE> romBytes = LeWordBytes(rom);
  otp.insert(otp.end(), romBytes.begin(), romBytes.end());
  otp.resize(128, 0xFF);
  return otp;
}

}  // namespace test_support
