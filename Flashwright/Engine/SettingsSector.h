// The settings sector of the SPI flash: the last 512-byte block of the SPI
// boot window as the ROM code maps it, read by the ROM and SPI code at every
// power-on. The words sit at fixed offsets in it; a flash type of all ones
// leaves the choice to the type burnt into efuse.
#pragma once

#include <afxwin.h>

namespace SettingsSector {

inline constexpr DWORD kAddress = 0xBFC7FE00;
inline constexpr DWORD kFlashTypeOffset = 0x1E0;
inline constexpr DWORD kPcieWordAOffset = 0x1E4;
inline constexpr DWORD kPcieWordBOffset = 0x1E8;
inline constexpr DWORD kMappingOffset = 0x1EC;
inline constexpr DWORD kFlashTypeSkipped = 0xFFFFFFFF;

}  // namespace SettingsSector
