// The QC1800 drives of the flows through the program: as shipped they run
// their SPI code (EA mode) with no system on their NAND (so no LLF
// information), their NOR locked until the program releases it, and three
// NAND chips (channel 0 CEs 0 and 1, channel 1 CE 0) of the Micron part
// 2c c3 08 32 ea 30 that the program's configuration generation finds
// position by position. They sit on ports of one AHCI controller, the first
// as kFlowAhciDisk and the second as kSecondQc1800Disk, or the one drive
// behind a USB-SATA bridge (kFlowUsbBridge).
#pragma once

#include "flow_machine.h"

namespace road_test {

inline constexpr char kSecondQc1800Disk[] = "ahci1.disk1";

struct Qc1800SataDrives {
  int count = 1;  // drives on the controller, 1 or 2
  // Their NAND holds a whole system: they run their full firmware, show
  // their full size (256 GB) and report LLF information, the system block
  // without a vendor word the program knows.
  bool wholeSystem = false;
  bool norLocked = true;   // until the program sets the mode bits
  bool romCode = false;    // their NOR is blank: they run their ROM code
  bool usbBridge = false;  // the one drive behind the bridge; else on the AHCI controller
};

[[nodiscard]] test_support::MachineEdit WithQc1800Sata(const Qc1800SataDrives& drives);
// A QC1600 as shipped as the AHCI controller's first drive (kFlowAhciDisk,
// listed first) and a QC1800 as shipped as its second (kSecondQc1800Disk).
[[nodiscard]] test_support::MachineEdit WithQc1600ThenQc1800Sata();

}  // namespace road_test
