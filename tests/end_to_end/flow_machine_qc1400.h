// The QC1400 drive of the flows through the program, the program's only
// listed drive on a flow machine (flow_machine.h): a drive with no system on
// its NAND that boots its ROM code (no download tag in its NOR) or, as
// shipped, its SPI code (EA mode). Its NOR is open to the host either way.
// It sits on a port of an AHCI controller (kFlowAhciDisk) or behind a
// USB-SATA bridge (kFlowUsbBridge).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "flow_machine.h"

namespace road_test {

struct Qc1400SataDrive {
  int edition = 0;         // 0 A, 1 B (the chip register's edition)
  bool romCode = false;    // it boots its ROM code
  bool usbBridge = false;  // behind the bridge instead of on the AHCI port
};

[[nodiscard]] test_support::MachineEdit WithQc1400Sata(const Qc1400SataDrive& drive);

// What a SATA drive of the line kept in its state folder `state` while no
// program runs: the file `name` whole ("nor.bin", "efuse.bin"; empty when
// absent). Its RAM: test_support::StateRam.
[[nodiscard]] std::vector<BYTE> StateFile(const std::filesystem::path& state,
                                          const std::string& name);

}  // namespace road_test
