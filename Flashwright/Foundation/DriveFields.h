// Fields the program reads out of a drive's data records: the World Wide
// Name, the SATA and PCIe link speeds, the sector size from the READ
// CAPACITY text, hexadecimal texts, and the test patterns written to a drive.
// The per-disk facade fetches the records; these functions only read them,
// never past the sizes given.
#pragma once

#include <afxstr.h>
#include <windows.h>

#include <utility>
#include <vector>

namespace DriveFields {

inline constexpr int kPciConfigBytes = 256;
inline constexpr int kWwnBytes = 8;

// The eight WWN bytes as 16 upper-case hexadecimal digits; empty for zeros.
[[nodiscard]] CString FormatWwn(const BYTE* wwn);

// The link-speed text of ATA IDENTIFY word 77 (current speed in bits 3:1);
// `text` is left as it was for a code other than 1, 2 and 3.
void SataSpeedText(WORD word77, CString& text);

// The PCI Express capability's Link Status, found by walking the capability
// list of a 256-byte configuration copy. The walk ends on a pointer of 0 or
// 0xFF, on a pointer seen before, and on a Link Status past the copy.
struct PcieLink {
  std::vector<std::pair<BYTE, BYTE>> visited;  // pointer and capability ID, in order
  bool found = false;
  WORD status = 0;
  int generation = 0;
  int lanes = 0;
  CString text;  // "NVMe Gen%d  X%d"
};
[[nodiscard]] PcieLink WalkPcieCapabilities(const BYTE* config);

// Reads hexadecimal digits (blanks removed, any case, an optional 0x) into
// `value`; `value` is left as it was when no digit is found.
void HexStringToUint64(CString text, UINT64* value);

// The sector size from the READ CAPACITY(10) text the SATA library gives
// (hexadecimal bytes with blanks, in a buffer of `bytes` bytes): the last 11
// characters after blanks at both ends are cut; 0 when nothing parses.
[[nodiscard]] DWORD SectorSizeFromCapacityText(const char* text, size_t bytes);

// Fills exactly `length` bytes: -6 the bytes 55 55 AA AA repeated, -5 and -4
// bytes descending and ascending from 0x80, -3 and -2 from 0x00, -1 random
// bytes (seeded from the tick count), 0 to 255 that byte. FALSE for another
// pattern or a null buffer.
BOOL FillPattern(int pattern, BYTE* buffer, UINT64 length);

}  // namespace DriveFields
