// The machine of the QC1400 tests: the "sata" machine with, on its AHCI
// controller, QC1400 drives of edition A in ROM code (NOR open to the host,
// a system block in RAM):
//   disk 40  x8 parts at channel 0 CEs 0 and 1 and channel 1 CE 0 (the
//            Micron part 2c c3 08 32 ea 30)
//   disk 41  x16 parts at channel 0 CE 0 and channel 1 CE 3 (98 3c 98 b3
//            76 72)
//   disk 42  as disk 40, formatted, its SPI code running (EA mode): the
//            system block's drive
//   disks 43-48  QC1600 drives in ROM code, for the edition-B steps (efuse
//            of 128 units), one for each efuse state a test starts from
//   disk 49  an x8 part at channel 0 CE 0 beside an x16 part at channel 1
//            CE 0
//   disk 50  as disk 42, for the ROM reset flows, which erase its NOR and
//            NAND: the system block's drive keeps its own
// The clock runs a hundred times faster than real time. The QC1300 line's
// fixture binds the drives.
#pragma once

#include "win/types.h"

namespace qc1300_test {

inline constexpr DWORD kX8Disk = 40;
inline constexpr DWORD kX16Disk = 41;
inline constexpr DWORD kEaDisk = 42;
inline constexpr DWORD kQc1600Disk = 43;
inline constexpr DWORD kLastQc1600Disk = 48;
inline constexpr DWORD kMixedWidthDisk = 49;
inline constexpr DWORD kResetEaDisk = 50;

}  // namespace qc1300_test
