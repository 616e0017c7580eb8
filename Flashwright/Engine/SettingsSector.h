// The settings sector of the SPI flash: the last 512-byte block of the SPI
// boot window as the ROM code maps it, read by the ROM and SPI code at every
// power-on; the running SPI code (EA mode) maps it elsewhere. The words sit
// at fixed offsets in it; a flash type of all ones leaves the choice to the
// type burnt into efuse. The download tag (55 AA 55 AA) ends the sector.
#pragma once

#include <afxwin.h>

namespace SettingsSector {

inline constexpr DWORD kAddress = 0xBFC7FE00;    // as the ROM code maps it
inline constexpr DWORD kEaAddress = 0xA003FE00;  // as the SPI code maps it
inline constexpr DWORD kFlashTypeOffset = 0x1E0;
inline constexpr DWORD kFlashTypeSkipped = 0xFFFFFFFF;

// The QC1100's words after the flash type.
inline constexpr DWORD kPcieWordAOffset = 0x1E4;
inline constexpr DWORD kPcieWordBOffset = 0x1E8;
inline constexpr DWORD kMappingOffset = 0x1EC;

// The later lines' words after the flash type. Each line uses some of
// them; 0x1E8 and 0x1F4 mean different words on different lines.
inline constexpr DWORD kBankMappingOffset = 0x1E4;
inline constexpr DWORD kQc1200ReservedOffset = 0x1E8;
inline constexpr DWORD kQc1300LowPowerOffset = 0x1E8;
inline constexpr DWORD kRomWordOffset = 0x1F0;
inline constexpr DWORD kQc1200ChTagOffset = 0x1F4;
inline constexpr DWORD kQc1400EndMarkerOffset = 0x1F4;
inline constexpr DWORD kLowPowerOffset = 0x1F8;  // QC1400 on
inline constexpr DWORD kTagOffset = 0x1FC;
inline constexpr DWORD kDownloadTagWord = 0xAA55AA55;

// The tags in the low four bits of the flash type, bank mapping and ROM
// words (QC1500 and QC1600 on).
inline constexpr DWORD kFlashTypeTag = 5;
inline constexpr DWORD kMappingTag = 6;
inline constexpr DWORD kRomWordTag = 7;

[[nodiscard]] inline DWORD Address(bool eaMode) { return eaMode ? kEaAddress : kAddress; }
[[nodiscard]] inline bool Tagged(DWORD word, DWORD tag) { return (word & 0xF) == tag; }
// The three words carry their tags 5, 6 and 7.
[[nodiscard]] inline bool SettingsTagged(DWORD flashType, DWORD mapping, DWORD romWord) {
  return Tagged(flashType, kFlashTypeTag) && Tagged(mapping, kMappingTag) &&
         Tagged(romWord, kRomWordTag);
}

}  // namespace SettingsSector
