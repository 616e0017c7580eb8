// The machine of the QC1600 and QC1800 tests: the "sata" machine with, on
// its AHCI controller "ahci0", drives of the two classes (channel 0 CEs 0
// and 1 and channel 1 CE 0 with the Micron part 2c c3 08 32 ea 30, the NOR
// open to the host):
//   disk 60  QC1600 of silicon edition B: its flash IDs by the controller's
//            read-ID; a system block with vendor word 0x3009 ("6V3H")
//   disk 61  QC1800 of silicon edition B
//   disk 62  QC1600 of silicon edition B, its NOR locked when new
//   disk 63  QC1600, its NOR blank when new: it runs its ROM code
//   disk 64  QC1800, its NOR blank when new: it runs its ROM code
//   disk 65  QC1600 in its ROM code, efuse word 12 holding a tag in its high
//            half (efuse cannot be undone)
//   disks 66, 67  as disk 60
//   disk 68  as disk 64, its one flash part answering the read-ID with
//            zeros: no position holds a flash ID
//   disk 69  QC1600 in its ROM code, its efuse units 0-23 all ones: a QC1800's
//            first OTP settings slot read through it is empty
// Disks 65-67 are the chains' own: a chain leaves its drive changed.
// It serves the QC1300 line's fixture (qc1300_machine.h), whose machine
// functions it defines. The clock runs a hundred times faster than real
// time.
#pragma once

#include "qc1300_machine.h"

namespace qc1600_test {

inline constexpr DWORD kQc1600Disk = 60;
inline constexpr DWORD kQc1800Disk = 61;
inline constexpr DWORD kLockedQc1600Disk = 62;
inline constexpr DWORD kRomQc1600Disk = 63;
inline constexpr DWORD kRomQc1800Disk = 64;
inline constexpr DWORD kRomChainQc1600Disk = 65;
inline constexpr DWORD kChainQc1600Disk = 66;
inline constexpr DWORD kFailingChainQc1600Disk = 67;
inline constexpr DWORD kBlankIdRomQc1800Disk = 68;
inline constexpr DWORD kAllOnesEfuseQc1600Disk = 69;

}  // namespace qc1600_test
