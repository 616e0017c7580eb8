// The QC1600 line's settings words at the end of the SPI settings sector,
// reached at 0xBFC7FE00 while the controller runs its ROM code and at
// 0xA003FE00 in EA mode. The flash type, bank mapping and ROM configuration
// word carry a tag in their low four bits (5, 6, 7); the download tag
// (55 AA 55 AA) ends the sector.
#pragma once

#include <windows.h>

namespace qc1600 {

inline constexpr DWORD kRomSettingsSector = 0xBFC7FE00;
inline constexpr DWORD kEaSettingsSector = 0xA003FE00;
inline constexpr DWORD kFlashTypeOffset = 0x1E0;
inline constexpr DWORD kMappingOffset = 0x1E4;
inline constexpr DWORD kRomWordOffset = 0x1F0;
inline constexpr DWORD kLowPowerOffset = 0x1F8;
inline constexpr DWORD kTagOffset = 0x1FC;
inline constexpr DWORD kDownloadTagWord = 0xAA55AA55;
inline constexpr DWORD kFlashTypeTag = 5;
inline constexpr DWORD kMappingTag = 6;
inline constexpr DWORD kRomWordTag = 7;

[[nodiscard]] inline DWORD SettingsSector(bool eaMode) {
  return eaMode ? kEaSettingsSector : kRomSettingsSector;
}
[[nodiscard]] inline bool Tagged(DWORD word, DWORD tag) { return (word & 0xF) == tag; }
// The three words carry their tags 5, 6 and 7.
[[nodiscard]] inline bool SettingsTagged(DWORD flashType, DWORD mapping, DWORD romWord) {
  return Tagged(flashType, kFlashTypeTag) && Tagged(mapping, kMappingTag) &&
         Tagged(romWord, kRomWordTag);
}

}  // namespace qc1600
