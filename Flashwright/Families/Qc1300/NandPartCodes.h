// The NAND part codes of the QC1300 line: the system block's flash vendor
// word names a vendor family (bits 12-15) and a part (bits 0-11); each
// controller of the line has its own table of the four-letter codes.
#pragma once

#include <span>

#include <windows.h>

struct NandPartCode {
  WORD family;
  WORD part;
  const char* code;
};

// The code of `vendorWord` in `table`, or nullptr. Vendor families 2 and 4
// share their parts: tables list them under 0x2000.
[[nodiscard]] inline const char* FindNandPartCode(std::span<const NandPartCode> table,
                                                  DWORD vendorWord) {
  WORD family = static_cast<WORD>(vendorWord & 0xF000);
  if (family == 0x4000) family = 0x2000;
  const WORD part = static_cast<WORD>(vendorWord & 0xFFF);
  for (const NandPartCode& entry : table) {
    if (entry.family == family && entry.part == part) return entry.code;
  }
  return nullptr;
}
