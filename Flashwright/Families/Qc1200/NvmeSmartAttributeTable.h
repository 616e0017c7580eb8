// The fields of the NVMe SMART / Health Information log page (log 02h, 512
// bytes) that the program knows, as records: attribute number, byte offset
// and length in the page, display name. The names stand as the drive tools
// of the maker show them, the colon of "Data Units Written:" and the blank
// of " Power Cycles" included. A record with id -1 ends the table; the empty
// records behind it are never read.
#pragma once

#include <afxstr.h>

struct NvmeSmartAttribute {
  int id;
  int byteOffset;
  int byteLength;
  CString name;
};

inline constexpr int kNvmeSmartAttributeRecords = 32;
inline constexpr int kNvmeSmartTableEnd = -1;

// Built before the program's main code runs; read-only afterwards.
extern const NvmeSmartAttribute NvmeSmartAttributeTable[kNvmeSmartAttributeRecords];
