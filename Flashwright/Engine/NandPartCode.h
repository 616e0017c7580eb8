// NAND part codes: a system block's flash vendor word names the vendor
// family in bits 12-15 and the part in bits 0-11; each controller keeps its
// own table of the four-character codes these name.
#pragma once

#include <span>

#include <windows.h>

// One row of a controller's table.
struct NandPartCode {
  WORD family;  // bits 12-15 in place: 0x1000 ... 0xF000
  WORD part;    // bits 0-11: 0 ... 0xFFF
  const char* code;
};

// The code `table` gives `vendorWord`, or nullptr; bits above 15 do not
// count. Families 2 and 4 share their parts on every controller: tables
// list them under 0x2000 alone.
[[nodiscard]] const char* FindNandPartCode(std::span<const NandPartCode> table, DWORD vendorWord);
