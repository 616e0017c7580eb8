// The QC1600 drives of the flows through the program: as shipped they run
// their SPI code (EA mode) with no system on their NAND (so no LLF
// information), their NOR locked until the program's LLF mode releases it,
// and three NAND chips (channel 0 CEs 0 and 1, channel 1 CE 0) of the
// Micron part 2c c3 08 32 ea 30. A drive in its ROM code has a blank NOR; a
// drive with a whole system runs its full firmware at full size, its system
// block naming vendor word 0x2010 (part "R74B"). The drives sit on ports of
// one AHCI controller (kFlowAhciDisk, then kSecondQc1600Disk), or the one
// drive behind a USB-SATA bridge (kFlowUsbBridge).
#pragma once

#include "flow_machine.h"

namespace road_test {

inline constexpr char kSecondQc1600Disk[] = "ahci1.disk1";

struct Qc1600SataDrive {
  bool romCode = false;  // it boots its ROM code (blank NOR)
  // Its NAND holds a whole system: full firmware, full size; with romCode
  // the ROM code starts it, so it runs in ROM mode.
  bool wholeSystem = false;
  bool usbBridge = false;       // behind the bridge; else on the AHCI controller
  int count = 1;                // drives on the AHCI controller, 1 or 2
  DWORD efuseWord12 = 0;        // efuse word 12 as the factory left it (0: blank)
  bool weakSpiProgram = false;  // every SPI programming from RAM leaves weak bits
};

[[nodiscard]] test_support::MachineEdit WithQc1600Sata(const Qc1600SataDrive& drive);

}  // namespace road_test
