// The machine of the QC1300 line's tests: the "sata" machine with, on its
// AHCI controller "ahci0", QC1300 drives of edition A that carry a system
// block in RAM (all with the Micron part 2c c3 08 32 ea 30 unless named):
//   disk 20  channel 0 CEs 0 and 1, channel 1 CE 0; SLC buffer and remap
//            area set; vendor word 0x2003 ("B60L")
//   disk 21  channel 0 CEs 0 and 2 only; neither flag; an unknown vendor word
//   disk 22  channel 0 CE 0 the Micron part, channel 1 CE 1 another part
//   disk 23  channel 1 CEs 1 and 3 only
//   disk 24  the SPI steps' drive: channel 0 CE 0, its NOR open to the host
//   disk 25  as disk 24, its NOR locked when new and efuse word 4 burnt
// The flows' drives, edition A as shipped (SPI code running, NOR locked, no
// system on the NAND, under 512 MiB), each on a link of its own:
//   disk 26  on port 0 of the AHCI controller "ahci-q13"
//   disk 27  behind a USB-SATA bridge on port 2 of "usb0"
//   disk 28  edition B on port 1 of "ahci-q13" (NOR locked)
//   disk 29  edition C on port 2 of "ahci-q13" (NOR open)
//   disk 30  edition B behind a bridge on port 3 of "usb0" (NOR locked)
//   disk 31  edition C behind a bridge on port 4 of "usb0" (NOR open)
//   disk 32  edition A behind a bridge on port 5 of "usb0", back 55 s
//            after a reboot: later than a 30 s reboot wait, earlier than
//            the bridge's half-way toggle after it (30 rounds of a second)
//   disk 33  as disk 32 on port 6, back only after an hour
// The clock runs a hundred times faster than real time.
#pragma once

#include <cfgmgr32.h>

#include <string>

#include "machine_devices.h"
#include "win/types.h"

namespace qc1300_test {

inline constexpr DWORD kThreeBankDisk = 20;
inline constexpr DWORD kChannel0Disk = 21;
inline constexpr DWORD kMixedDisk = 22;
inline constexpr DWORD kChannel1Disk = 23;
inline constexpr DWORD kSpiDisk = 24;
inline constexpr DWORD kLockedDisk = 25;
inline constexpr DWORD kAhciFlowDisk = 26;
inline constexpr DWORD kBridgeFlowDisk = 27;
inline constexpr DWORD kEditionBDisk = 28;
inline constexpr DWORD kEditionCDisk = 29;
inline constexpr DWORD kEditionBBridgeDisk = 30;
inline constexpr DWORD kEditionCBridgeDisk = 31;
inline constexpr DWORD kLateBridgeDisk = 32;
inline constexpr DWORD kLostBridgeDisk = 33;
inline constexpr DWORD kLateRebootMs = 55000;
inline constexpr DWORD kLostRebootMs = 3600000;
inline constexpr DWORD kBurntMapping = 0x00C0FFEE;  // disk 25's efuse word 4

// The 16 bank-mapping words of disk 20's system block.
inline constexpr DWORD kMappingWord(int i) { return 0x13000000u + static_cast<DWORD>(i) * 0x111; }

[[nodiscard]] bool MachineReady();
// The disks by number: their keys and present device nodes.
using test_support::DiskInstance;
using test_support::DiskKey;

}  // namespace qc1300_test
