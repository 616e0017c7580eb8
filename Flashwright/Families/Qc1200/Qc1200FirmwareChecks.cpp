/*
 * Each helper works only on the values it is given (version text, feature words, revision text,
 * two flags) and reads neither the drive nor the image.
 */
#include "Qc1200FirmwareChecks.h"

#include <cstring>

CString ShortFwVersion(CString version) {
  version.Trim();
  version.MakeUpper();
  // Short input repeats itself: "ab1" becomes "A", and its first three and last two characters
  // give "AA".
  if (version.GetLength() >= 2) version = version.Left(version.GetLength() - 2);
  return version.Left(3) + version.Right(2);
}

bool FeatureWordsValid(DWORD feature, DWORD nandFeature) {
  return (feature & 0x0F) == 0x0A && (nandFeature & 0xF0) == 0x50;
}

DWORD FileFeatureBits(DWORD feature, DWORD secondFeature) {
  DWORD bits = 0;
  for (int i = 0; i < 4; ++i) {
    const DWORD byte = feature >> (8 * i) & 0xFF;
    // Bytes 1 to 3 set the odd bits 1, 3, 5 and bytes 0 to 2 the even bits 0, 2, 4; 0x0000011A
    // sets bit 0 (0x1A) and bit 1 (0x01), giving 0x3.
    if (i > 0 && (byte & 0x0F) == 1) bits |= 1u << (2 * i - 1);
    if (i < 3 && (byte >> 4) == 1) bits |= 1u << (2 * i);
  }
  if ((secondFeature & 0x0F) == 0x0A) {
    for (int j = 0; j < 4; ++j) {
      const DWORD byte = secondFeature >> (8 * j) & 0xFF;
      if (j > 0 && (byte & 0x0F) == 1) bits |= 1u << (2 * j + 6);
      if ((byte >> 4) == 1) bits |= 1u << (2 * j + 7);
    }
  }
  return bits;
}

bool RevisionNeedsSeparateSpiUpdate(const char* revision) {
  return revision != nullptr && std::strlen(revision) > 3 && revision[3] == '0';
}

UpdatePiecePlan Qc1200PiecePlan(bool dramLess, bool usbDevices) {
  if (dramLess) return {usbDevices ? 0x1000u : 0x10000u, 1};
  return {usbDevices ? 0x1000u : 0x20000u, 3};
}
