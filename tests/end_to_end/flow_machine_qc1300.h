// The QC1300 drive of the flows through the program, the program's only
// listed drive on a flow machine (flow_machine.h): as shipped it runs its
// SPI code (EA mode) with no system on its NAND; editions A and B keep
// their NOR locked until the program releases it, edition C leaves it
// open. It sits on a port of an AHCI controller (kFlowAhciDisk).
#pragma once

#include "flow_machine.h"

namespace road_test {

struct Qc1300SataDrive {
  int edition = 0;  // 0 A, 1 B, 2 C (the chip register's edition)
};

[[nodiscard]] test_support::MachineEdit WithQc1300Sata(const Qc1300SataDrive& drive);

}  // namespace road_test
