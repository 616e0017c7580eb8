// The machine the discovery tests run on: the "default" template (another
// vendor's NVMe system disk 0 with C:, the maker's QC1200 controller 4C22 with
// disk 1 and D:) plus, each for the behaviour a test needs:
//   nvme_4c21  the maker's 4C21 controller, disk 2, E:
//   nvme_data  another vendor's data disk 3, no drive letter
//   nvme_empty an NVMe controller without a disk
//   ahci0      an Intel AHCI controller with SATA disk 4 (Intel, no RST)
//   rst0       an Intel RST controller with disks 5 and 6
//   usb0       port 1: the maker's QB2100 bridge (disk 7); port 2: ASMedia
//              VID_174C&PID_2362 (disk 8); port 3: JMicron VID_152D&PID_0583
//              with a disk ID that names no bridge (disk 9); port 4: a disk
//              named QB2100 whose bridge does not answer (disk 10); port 5: a
//              plain USB stick (disk 11)
// The machine is written before anything in the process loads one, and
// FLASHWRIGHT_MACHINE points to it; `mutate` may change the description first.
#pragma once

#include <cfgmgr32.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace discovery_test {

// Call from a namespace-scope initializer of each test program.
[[nodiscard]] bool PrepareMachine(const std::function<void(nlohmann::json&)>& mutate = {});

// The device instance of a device key ("nvme1", "usb0.port1.disk"), 0 if absent.
[[nodiscard]] DEVINST Node(const std::string& deviceKey);

// The trace records since the last MarkTrace().
void MarkTrace();
[[nodiscard]] std::vector<nlohmann::json> TraceSinceMark();

// Debugger lines since the last ClearLog(), narrow.
void ClearLog();
[[nodiscard]] std::vector<std::string> LogLines();
[[nodiscard]] int CountLines(const std::string& text);

}  // namespace discovery_test
