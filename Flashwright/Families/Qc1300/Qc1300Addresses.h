// Where the QC1300 line's controller keeps what the host reads: the bank
// mapping in the system block's copy in RAM, the registers of the SPI steps,
// and the settings words at the end of the SPI image (seen through the ROM code's NOR view,
// or the running SPI code's in EA mode).
#pragma once

#include <windows.h>

#include "SettingsSector.h"

namespace qc1300 {

inline constexpr DWORD kSblkMappingOffset = 0x790;  // 16 bank-mapping words

// The settings words: flash type, bank mapping, low power (the QC1400 keeps
// its low-power word at the sector's end).
struct SettingsWordAddresses {
  DWORD flashType;
  DWORD bankMapping;
  DWORD lowPower;
};
inline constexpr DWORD kSpiBankMappingWord =
    SettingsSector::kAddress + SettingsSector::kBankMappingOffset;

// Controller registers of the SPI steps (the MDIO access word is the
// family's): the LLF tag,
// the SPI controller's burst-write enable, enable and control word.
inline constexpr DWORD kLlfTagRegister = 0xFF501024;
inline constexpr DWORD kBurstWriteRegister = 0xFF501198;
inline constexpr DWORD kSpicEnableRegister = 0xBFC80008;
inline constexpr DWORD kSpicControlRegister = 0xBFC80000;
[[nodiscard]] inline SettingsWordAddresses SettingsWords(bool eaMode, bool qc1400) {
  const DWORD base = SettingsSector::Address(eaMode) + SettingsSector::kFlashTypeOffset;
  return {base, base + 4, base + (qc1400 ? 0x18u : 0x8u)};
}

}  // namespace qc1300
