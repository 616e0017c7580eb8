// How often a rescan behind a USB-SATA bridge asked the hub for its port's
// connection after each reboot of the drive, read from the machine's trace:
// one poll per round of the rescan, counted from the drive's vendor reboot
// to its next vendor command (the program reading the controller of the
// drive it found), or to the end of the trace when it found none.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/topology.h"

namespace test_support {

[[nodiscard]] inline std::vector<int> HubPollsAfterReboots(
    const std::vector<nlohmann::json>& records, const std::string& drive) {
  constexpr unsigned kConnectionInformation =
      0x22040C;  // IOCTL_USB_GET_NODE_CONNECTION_INFORMATION
  constexpr unsigned kVendorRead = 0xFA;
  constexpr unsigned kVendorControl = 0xFC;
  constexpr unsigned kRebootSub = 0x01;
  std::vector<int> polls;
  bool counting = false;
  for (const nlohmann::json& record : records) {
    if (record.value("type", "") != "io") continue;
    if (sim::IsKeyUnder(record.value("device", ""), drive)) {
      const nlohmann::json decoded = record.value("decoded", nlohmann::json());
      const unsigned command = decoded.is_object() ? decoded.value("ata_command", 0u) : 0u;
      if (command < kVendorRead || command > kVendorControl) continue;  // its identity, ...
      const bool reboot =
          command == kVendorControl && (decoded.value("features", 0u) & 0xFF) == kRebootSub;
      counting = reboot;
      if (reboot) polls.push_back(0);
      continue;
    }
    const std::string code = record.value("code", "");
    if (counting && !code.empty() && std::stoul(code, nullptr, 16) == kConnectionInformation)
      ++polls.back();
  }
  return polls;
}

}  // namespace test_support
