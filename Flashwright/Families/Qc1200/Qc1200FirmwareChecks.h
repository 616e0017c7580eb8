// The checks of a QC1200-line update image against the drive: the short
// form of firmware versions that must agree, the feature bits the image
// declares, the drive revisions that ask for a separate SPI update, and the
// piece plan of the download.
#pragma once

#include <afxstr.h>

#include <windef.h>

// Image offsets of the firmware's own identification (form without SPI code).
inline constexpr DWORD kVersionOffsetDramLess = 0x33FC0;
inline constexpr DWORD kNandTypeOffsetDramLess = 0x33FF8;
inline constexpr DWORD kVersionOffsetDram = 0xFFFC0;
inline constexpr DWORD kNandTypeOffsetDram = 0xFFFF8;
inline constexpr DWORD kSecondFeatureOffset = 0x67FEC;
inline constexpr DWORD kFeatureOffset = 0x67FF0;
inline constexpr DWORD kNandFeatureOffset = 0x67FF4;

// A version as compared: trimmed, upper case, without its last two
// characters, then its first three and last two ("ABCDEFGH" gives "ABCEF").
[[nodiscard]] CString ShortFwVersion(CString version);

// Whether the feature words of the image are valid: the feature word's
// first byte carries 0xA in its low nibble and the NAND word's 0x5 in its
// high nibble.
[[nodiscard]] bool FeatureWordsValid(DWORD feature, DWORD nandFeature);
// The feature bits the image declares by its feature word and, when its
// first byte's low nibble is 0xA, its second feature word.
[[nodiscard]] DWORD FileFeatureBits(DWORD feature, DWORD secondFeature);

// A drive revision of more than three characters whose fourth is '0' takes
// the SPI boot code in an update of its own.
[[nodiscard]] bool RevisionNeedsSeparateSpiUpdate(const char* revision);

// How the image goes to the drive: piece size and number of attempts.
struct UpdatePiecePlan {
  DWORD pieceBytes;
  int attempts;
};
// DRAM-less controllers take one pass of 64 KiB pieces, controllers with
// DRAM up to three of 128 KiB; drives found by the USB scan take 4 KiB.
[[nodiscard]] UpdatePiecePlan Qc1200PiecePlan(bool dramLess, bool usbDevices);
