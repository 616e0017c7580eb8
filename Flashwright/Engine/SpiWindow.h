// The SPI NOR flash as the controller maps it while it runs from ROM: the
// 256 KiB boot window, its last 512-byte block the settings sector, whose
// last four bytes 55 AA 55 AA are the download-mode tag that makes the ROM
// start the SPI code. The SPI controller's control word sits at 0xFF501058.
#pragma once

#include <windows.h>

inline constexpr DWORD kSpiWindowAddress = 0xBFC40000;
inline constexpr DWORD kSpiWindowBytes = 0x40000;
inline constexpr DWORD kSpiSettingsSector = 0xBFC7FE00;
inline constexpr DWORD kSpiSectorBytes = 512;
inline constexpr DWORD kDownloadTagOffset = 508;
inline constexpr BYTE kDownloadTag[4] = {0x55, 0xAA, 0x55, 0xAA};
inline constexpr DWORD kSpiControlRegister = 0xFF501058;

// Puts the download-mode tag into a settings sector's copy.
void SetDownloadTag(BYTE* sector);
