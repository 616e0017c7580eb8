// The machine the discovery tests run on: the "discovery" template (see
// sim/src/machine/templates.cpp), the default machine (another vendor's NVMe
// system disk 0 with C:, the maker's QC1200 controller 4C22 with disk 1 and
// D:) plus more NVMe controllers (the maker's 4C21 with disk 2 and E:, a data
// disk without letter, one without disk), AHCI, Intel RST and five USB disks
// behind the maker's, ASMedia's and JMicron's bridges, an unanswering bridge
// and a plain stick. The machine is written before anything in the process
// loads one, and FLASHWRIGHT_MACHINE points to it; `mutate` may change the
// description first.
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
