// The SPI NOR flash as the controller maps it while it runs from ROM: the
// 256 KiB boot window, its last 512-byte block the settings sector, whose
// last four bytes 55 AA 55 AA are the download-mode tag that makes the ROM
// start the SPI code. The SPI controller's control word sits at 0xFF501058.
#pragma once

#include <afxstr.h>

#include <windows.h>

#include "SettingsSector.h"

class MPTestOperation;
class PaddedImage;

inline constexpr DWORD kSpiWindowAddress = 0xBFC40000;
inline constexpr DWORD kSpiSettingsSector = SettingsSector::kAddress;
inline constexpr DWORD kSpiSectorBytes = 512;
inline constexpr DWORD kDownloadTagOffset = SettingsSector::kTagOffset;
inline constexpr BYTE kDownloadTag[4] = {0x55, 0xAA, 0x55, 0xAA};
inline constexpr DWORD kSpiControlRegister = 0xFF501058;
// Control word bits: the host's access (bit 1) and the mode field (bits
// 2-4), which a host write sets to 0x10 on the engine's path and 0x14 on
// the QC1300 line's.
inline constexpr DWORD kSpiAccessBit = 0x02;
inline constexpr DWORD kSpiModeBits = 0x1C;
// The longest SPI image: the window below the settings sector, which the
// steps after the image rewrite (its settings words, the tag).
inline constexpr DWORD kSpiImageMaxBytes = kSpiSettingsSector - kSpiWindowAddress;

// Puts the download-mode tag into a settings sector's copy.
void SetDownloadTag(BYTE* sector);

// Whether the measured image ends at or below `end`: the settings sector,
// or the start of what else a family keeps below it. An image that reaches
// there would be overwritten by the settings and the tag (and the family's
// own record) after it was verified: it is refused with text 39 (the step's
// `title`, logged for `where`) before anything goes to the drive.
[[nodiscard]] bool SpiImageFits(MPTestOperation& operation, const wchar_t* where,
                                const CString& title, const PaddedImage& image,
                                DWORD end = kSpiSettingsSector);
