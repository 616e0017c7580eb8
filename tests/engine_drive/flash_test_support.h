// What the flash identification and download tests share: the controller
// addresses of the QC1100 class (the base object has none of its own), and
// the trace's vendor commands of one kind.
#pragma once

#include <vector>

#include "MPTestOperation.h"
#include "drive_fixture.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {

inline constexpr DWORD kQc1100Response = 0xAFF03850;
inline constexpr DWORD kQc1100FlashIds = 0xAFF03860;
inline constexpr DWORD kQc1100FailCount = 0xAFF0385C;
inline constexpr DWORD kQc1100Config = 0x8021F000;
inline constexpr DWORD kQc1100Banka1 = 0x80100000;
inline constexpr DWORD kQc1100BankImage = 0x00100000;

inline constexpr DWORD kVendorRead = 0xFA;
inline constexpr DWORD kVendorWrite = 0xFB;
inline constexpr DWORD kVendorControl = 0xFC;
inline constexpr DWORD kRegisterSub = 0x00;
inline constexpr DWORD kBlockSub = 0x01;
inline constexpr DWORD kLlfResponseSub = 0x41;

// The addresses (CDW12) of the commands of one opcode and sub-command.
[[nodiscard]] inline std::vector<DWORD> AddressesOf(const std::vector<VendorCommand>& commands,
                                                    DWORD opcode, DWORD sub) {
  std::vector<DWORD> addresses;
  for (const VendorCommand& command : commands) {
    if (command.opcode == opcode && command.sub == sub) addresses.push_back(command.cdw12);
  }
  return addresses;
}

// Little-endian words of a byte run.
[[nodiscard]] inline DWORD WordAt(const std::vector<BYTE>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (static_cast<DWORD>(bytes[at + 3]) << 24);
}
[[nodiscard]] inline std::vector<BYTE> WordBytes(DWORD value) {
  return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
          static_cast<BYTE>(value >> 24)};
}

}  // namespace drive_test
