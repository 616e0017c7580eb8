// Reading the drive's identity and link fields, and the test patterns.
#include "DriveFields.h"

#include <cstdlib>
#include <cstring>

namespace DriveFields {
namespace {

// Only lower-case digits count, so an upper-case 'A' gives -1 and ends a parse; callers lower-case
// the text first.
int HexDigit(wchar_t ch) {
  if (ch >= L'0' && ch <= L'9') return ch - L'0';
  if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
  return -1;  // the text is lower-cased first
}

constexpr BYTE kPciCapabilitiesPointer = 0x34;
constexpr BYTE kPciExpressCapability = 0x10;
constexpr int kLinkStatusAt = 0x12;

}  // namespace

CString FormatWwn(const BYTE* wwn) {
  CString text;
  for (int i = 0; i < kWwnBytes; ++i) text.AppendFormat(L"%02X", wwn[i]);
  text.Trim(L' ');
  // An all-zero WWN gives empty text, so callers show nothing instead of sixteen zeros.
  if (text == L"0000000000000000") text.Empty();
  return text;
}

void SataSpeedText(WORD word77, CString& text) {
  // Bits 3:1 of word 77 hold the code. For example, word 0x0006 gives code 3.
  switch ((word77 >> 1) & 0x7) {
    case 1: text = L"Gen3 6.0Gbps / Gen1 1.5Gbps"; break;
    case 2: text = L"Gen3 6.0Gbps / Gen2 3.0Gbps"; break;
    case 3: text = L"Gen3 6.0Gbps / Gen3 6.0Gbps"; break;
    default: break;
  }
}

PcieLink WalkPcieCapabilities(const BYTE* config) {
  PcieLink link;
  // Marking each pointer ends a capability list that loops back on itself. A BYTE pointer always
  // indexes inside the 256 entries.
  bool seen[kPciConfigBytes] = {};
  for (BYTE pointer = config[kPciCapabilitiesPointer]; pointer != 0 && pointer != 0xFF;
       pointer = config[pointer + 1]) {
    if (seen[pointer]) break;  // a cycle
    seen[pointer] = true;
    const BYTE id = config[pointer];
    link.visited.emplace_back(pointer, id);
    if (id != kPciExpressCapability) continue;
    // Link Status is two bytes at pointer + 0x12. A capability at 0xED or later would put its
    // second byte past the copy, so the walk stops with found still false.
    if (pointer + kLinkStatusAt + 1 >= kPciConfigBytes) break;
    link.status = static_cast<WORD>(config[pointer + kLinkStatusAt] |
                                    config[pointer + kLinkStatusAt + 1] << 8);
    // For example, status 0x1043 gives generation 3 and 4 lanes.
    link.generation = link.status & 0xF;
    link.lanes = (link.status >> 4) & 0x3F;
    link.text.Format(L"NVMe Gen%d  X%d", link.generation, link.lanes);
    link.found = true;
    break;
  }
  return link;
}

void HexStringToUint64(CString text, UINT64* value) {
  text.MakeLower();
  text.Remove(L' ');
  int at = 0;
  // "0x" is skipped only when a hex digit follows it. For "0x" alone, the '0' is read as a digit
  // and the value becomes 0.
  if (text.GetLength() > 2 && text[0] == L'0' && text[1] == L'x' && HexDigit(text[2]) >= 0) at = 2;
  UINT64 parsed = 0;
  int digits = 0;
  // Reading stops at the first non-digit. Beyond 16 digits the earlier ones are shifted out, so
  // only the last 16 count.
  for (; at < text.GetLength() && HexDigit(text[at]) >= 0; ++at, ++digits)
    parsed = parsed << 4 | static_cast<UINT64>(HexDigit(text[at]));
  if (digits > 0) *value = parsed;
}

DWORD SectorSizeFromCapacityText(const char* text, size_t bytes) {
  // strnlen stops at `bytes`, so an unterminated buffer is not read past its size.
  CString capacity(CStringA(text, static_cast<int>(strnlen(text, bytes))));
  capacity.Trim(L' ');
  UINT64 size = 0;
  // For example, a text ending "00 00 02 00" (11 characters) loses its blanks to become
  // "00000200", which is 512.
  HexStringToUint64(capacity.Right(11), &size);
  return static_cast<DWORD>(size);
}

BOOL FillPattern(int pattern, BYTE* buffer, UINT64 length) {
  // A zero length with a null buffer passes the check, writes nothing and returns TRUE.
  if (pattern < -6 || pattern > 255 || (buffer == nullptr && length != 0)) return FALSE;
  // The seed is reset on every call, also for fixed patterns, so two calls within the same tick
  // give the same random bytes.
  std::srand(GetTickCount());
  static constexpr BYTE kStripes[4] = {0x55, 0x55, 0xAA, 0xAA};
  for (UINT64 i = 0; i < length; ++i) {
    switch (pattern) {
      case -6: buffer[i] = kStripes[i % 4]; break;
      // The byte value wraps modulo 256. For example, -5 gives 0x80, 0x7F, and so on down to 0x00,
      // then 0xFF.
      case -5: buffer[i] = static_cast<BYTE>(0x80 - i); break;
      case -4: buffer[i] = static_cast<BYTE>(0x80 + i); break;
      case -3: buffer[i] = static_cast<BYTE>(0 - i); break;
      case -2: buffer[i] = static_cast<BYTE>(i); break;
      case -1: buffer[i] = static_cast<BYTE>(std::rand() & 0xFF); break;
      default: buffer[i] = static_cast<BYTE>(pattern); break;
    }
  }
  return TRUE;
}

}  // namespace DriveFields
