// The bank-mapping word the QC1300 line's firmware reads (SYS_BANKMAPPING):
// bits 24-31 the vendor code, 20-23 the flash-structure code, 16-19 and
// 12-15 channel and CE of channel 0's first bank, 8-11 and 4-7 those of
// channel 1's, bits 0-3 the tag 6. A channel without banks (-1, -1) keeps
// its fields of the word the configuration held.
#pragma once

#include <afxstr.h>

#include <windows.h>

#include "Qc1300/MPTestOperationQC1300Sata.h"

[[nodiscard]] DWORD ComposeMappingWord(DWORD held, DWORD vendorCode, DWORD structureCode,
                                       FlashPosition channel0, FlashPosition channel1);

// The firmware's codes of the support list's vendor name and of its
// "MLC/TLC/3D" property, compared ignoring case; false outside the tables.
// The QC1300's vendors, and those of the later lines that also take YMTC
// parts.
[[nodiscard]] bool MappingVendorCode(const CString& name, DWORD* code);
[[nodiscard]] bool MappingVendorCodeWithYmtc(const CString& name, DWORD* code);
[[nodiscard]] bool MappingStructureCode(const CString& structure, DWORD* code);
