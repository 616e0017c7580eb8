// The discovery machine of this test program, and the debug-print lock the
// program's start-up creates before its first print. The maker's disk scan
// needs two more facts: the AHCI controller is the maker's (vendor 1FAB), and
// the second disk behind Intel RST names the maker in its vendor text.
#include "DebugPrint.h"
#include "discovery_machine.h"

namespace {
[[maybe_unused]] const bool g_ready = [] {
  CreateDebugPrintLock();
  return discovery_test::PrepareMachine([](nlohmann::json& machine) {
    for (nlohmann::json& controller : machine["pci"]) {
      if (controller["key"] == "ahci0") controller["vendor_id"] = "0x1FAB";
      if (controller["key"] == "rst0") controller["disks"][1]["vendor"] = "Quenrix";
    }
  });
}();
}  // namespace
