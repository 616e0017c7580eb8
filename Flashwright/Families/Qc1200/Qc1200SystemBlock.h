// Where a running QC1200 controller keeps its system-block information, and
// the NAND part codes its flash vendor word names (bits 12-15 the vendor
// family, the low 12 bits the member).
#pragma once

#include <windows.h>

// The information of a DRAM-less controller (SRAM), with the firmware's
// 8-character version at kQc1200FwVersionAt.
inline constexpr DWORD kQc1200SblkDramLess = 0xA80F1000;
inline constexpr int kQc1200FwVersionAt = 88;

// The information's base address: SRAM for a DRAM-less controller, else
// DRAM.
[[nodiscard]] DWORD Qc1200SystemBlockBase(BOOL dramLess);
// The 4-character part code of the vendor word; nullptr for a word that
// names none (the drive's NAND type then stays as it was).
[[nodiscard]] const char* Qc1200PartCode(DWORD vendorWord);
