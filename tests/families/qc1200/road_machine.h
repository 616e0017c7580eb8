// The machine of the update road: a QC1200 drive on every route the device
// library serves, beside the other vendor's system drive "nvme0" (disk 0):
//   Intel RST "rst0", its QC1200 as disk 1 (the template's), a QC1500 disk 2
//   inbox driver (stornvme): "nvmeIn" with DRAM (disk 3), "nvmeDl" DRAM-less (disk 4)
//   the maker's OFA miniport: "nvmeOfa" (disk 5)
//   an xHCI controller "usb0": the maker's QB2100 on port 1 (disk 6),
//   ASMedia on port 2 (disk 7), JMicron on port 3 (disk 8), and the maker's
//   bridge with a DRAM-less QC1200 on port 4 (disk 9)
//   an AHCI controller "ahci0": a QC1200 SATA drive on port 0 (disk 10)
// Every QC1200 starts on revision "C1200R10".
#pragma once

#include <cfgmgr32.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace road_test {

inline constexpr const char* kFactoryRevision = "C1200R10";

// One route to a drive: how the device library reaches it and what the
// trace calls it.
struct Route {
  const char* name;
  // The controller or USB device the route's requests go to ("nvmeIn",
  // "rst0", "usb0.port1"); its disk's number.
  std::string key;
  DWORD diskNumber;
  bool usb;
  bool dramLess;
  // What the route's driver makes of the road's requests: the largest
  // download it sends the drive in one command, and the Firmware Commit's
  // CDW10 for the activation of slot 1 with commit action 2 (a Windows
  // firmware request carries no commit action: the inbox and RST drivers
  // commit with action 1, the image activating at the next reset).
  DWORD commandCap;
  DWORD commitCdw10;
  // A SATA drive, reached through the SATA library.
  bool sata = false;
};

// The NVMe routes.
[[nodiscard]] const std::vector<Route>& Routes();
// The QC1200 SATA drive on its AHCI port.
[[nodiscard]] const Route& SataRoute();
[[nodiscard]] const Route& RouteNamed(const std::string& name);

// The device instance the program binds the route's drive with: the NVMe
// controller on PCIe, the disk behind RST or a USB bridge.
[[nodiscard]] DEVINST DriveInstance(const Route& route);
// Whether a trace record's device is one of the route's (its controller,
// disk or bridge).
[[nodiscard]] bool RouteDevice(const Route& route, const std::string& traceDevice);
// The key the machine's drive faults name the route's drive by.
[[nodiscard]] std::string DriveKey(const Route& route);

[[nodiscard]] bool MachineReady();

}  // namespace road_test
