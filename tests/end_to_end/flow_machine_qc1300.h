// The QC1300 drive of the flows through the program, the program's only
// listed drive on a flow machine (flow_machine.h). As shipped it runs its
// SPI code (EA mode) with no system on its NAND and under 512 MiB, so it
// reports no LLF information; editions A and B keep their NOR locked until
// the program releases it, edition C leaves it open. A drive that holds a
// whole system runs its full firmware at its full size (256 GB), reports
// its LLF information and keeps its system block in RAM (Qc1300WholeSystem
// gives its geometry); its NOR is open, as its firmware leaves it. It sits
// on a port of an AHCI controller (kFlowAhciDisk) or behind a USB-SATA
// bridge on port 2 of "usb0" (kFlowUsbBridge).
#pragma once

#include <string>
#include <vector>

#include "flow_machine.h"
#include "flow_package.h"

namespace road_test {

struct Qc1300SataDrive {
  int edition = 0;  // 0 A, 1 B, 2 C (the chip register's edition)
  bool usbBridge = false;
  bool wholeSystem = false;
  DWORD efuseFlashType = 0;  // burnt into efuse word 4 as the factory leaves it; 0: none
  DWORD rebootAwayMs = 0;    // how long it is away after a reboot; 0: as its controller takes
};

// The system block of a whole-system drive: one channel of two CEs, two
// planes, an SLC buffer and no remap area; its vendor word 0x2001 names
// the part "B59L", which the package's sub-folders carry reversed.
inline constexpr char kQc1300WholeSystemPart[] = "L95B";
inline constexpr char kQc1300WholeSystemSerial[] = "QC13W0000001";
inline constexpr ULONGLONG kQc1300WholeSystemWwn = 0x5001FAB01300C0DEull;

[[nodiscard]] test_support::MachineEdit WithQc1300Sata(const Qc1300SataDrive& drive);

// The package for the QC1300 drive with these TEST_PARAMETER lines and the
// flash vendor number `vendor`.
[[nodiscard]] LlfPackage Qc1300Package(std::vector<std::string> lines, const std::string& vendor);

}  // namespace road_test
