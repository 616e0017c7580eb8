// The QC1400 drive of the flows through the program, the program's only
// listed drive on a flow machine (flow_machine.h): a drive with no system on
// its NAND that boots its ROM code (no download tag in its NOR) or, as
// shipped, its SPI code (EA mode). Its NOR is open to the host either way.
// It sits on a port of an AHCI controller (kFlowAhciDisk) or behind a
// USB-SATA bridge (kFlowUsbBridge).
#pragma once

#include "flow_machine.h"
#include "flow_package.h"

namespace road_test {

struct Qc1400SataDrive {
  int edition = 0;         // 0 A, 1 B (the chip register's edition)
  bool romCode = false;    // it boots its ROM code
  bool usbBridge = false;  // behind the bridge instead of on the AHCI port
};

[[nodiscard]] test_support::MachineEdit WithQc1400Sata(const Qc1400SataDrive& drive);

// The drive's package: DL_MODE, its flash type and bank mapping in the
// configuration, a vendor number that takes the plain chains.
[[nodiscard]] LlfPackage Qc1400Package();

}  // namespace road_test
