/*
 * Builds the simulated machine that the export scenarios run on, and supplies the helpers that map
 * USB ports to disks and trace names and that make firmware images. AddDrives is handed to
 * SelectMachine and adds the following to the chosen machine: two QC1200 controllers recast as the
 * QC1100 family, a volume on the inbox disk, and a USB host with three bridges. The static
 * initializer g_machineReady runs once at load and then moves the working directory into the
 * machine folder. Tests therefore ask MachineReady before touching the machine.
 */
#include "exports_machine.h"

#include <filesystem>

#include "sim/machine.h"
#include "sim/template_parts.h"
#include "test_machine.h"
#include "usb_bridge_devices.h"

namespace exports_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace parts = sim::template_parts;

// The sector count every bridged QC1100 gets; all three bridges share it.
constexpr ULONGLONG kUsbSectors = 500118192;

json Bridge(const test_support::UsbBridgeKind& kind, int port, const std::string& serial) {
  return test_support::UsbBridgeDevice(
      kind, port, serial, test_support::BridgedQc1100(port, kUsbSectors), DiskOfPort(port));
}

// A QC1200 controller carrying the QC1100 family's firmware rules (the
// revision in an image's last eight bytes).
json MakerController(const std::string& key, DWORD bus, int diskNumber) {
  json controller = parts::Qc1200Controller(key, bus, static_cast<DWORD>(diskNumber));
  controller["model"]["family"] = "QC1100";
  controller["model"]["firmwareRevision"] = "Q1100R10";
  return controller;
}

void AddDrives(json& machine) {
  // The bridges' waits run on the machine clock; a fast clock keeps the
  // scenarios quick.
  machine["clock"]["scale"] = 100;
  machine["pci"].push_back(MakerController(kInboxKey, 5, kInboxDisk));
  // Only the second controller is wrapped by OfaDriver, so disk 4 sits on the OFA miniport while
  // the bus-5 one stays on the inbox route.
  machine["pci"].push_back(parts::OfaDriver(MakerController(kOfaKey, 6, kOfaDisk)));
  machine["volumes"].push_back(parts::Volume(kInboxVolume, kInboxDisk, 1));
  machine["pci"].push_back(parts::UsbHostController(
      "usb0", 4,
      json::array({Bridge(test_support::kMakerBridge, kMakerPort, "QB2100000000A1"),
                   Bridge(test_support::kAsmediaBridge, kAsmediaPort, "MSFT30AA0000000000001"),
                   Bridge(test_support::kJmicronBridge, kJmicronPort, "DD564198838A0")})));
}

const bool g_machineReady = [] {
  const fs::path folder = test_support::SelectMachine("irst", AddDrives, "fw-exports-tests");
  // An empty folder means no machine was selected, so MachineReady reports false.
  if (folder.empty()) return false;
  // Dump files and firmware files live in the current directory.
  std::error_code ec;
  // The error_code overload reports a failed directory change instead of throwing during static
  // initialization.
  fs::current_path(folder, ec);
  return !ec;
}();

}  // namespace

bool MachineReady() { return g_machineReady; }

// Bridged disks follow the OFA disk: port 1 gives disk 5, and port 3 gives disk 7.
int DiskOfPort(int port) { return kOfaDisk + port; }

std::string UsbTraceDevice(int port) { return "usb0.port" + std::to_string(port) + ".disk"; }

std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes) {
  std::vector<BYTE> image(bytes);
  // Filler bytes are i*7+3 cut to a byte, so bytes 0, 1 and 37 hold 3, 10 and 6 (262 wraps to 6).
  for (std::size_t i = 0; i < bytes; ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
  std::string trailer = revision;
  // The revision is padded with spaces or cut to exactly eight characters; the image must have at
  // least eight bytes for the copy below.
  trailer.resize(8, ' ');
  std::copy(trailer.begin(), trailer.end(), image.end() - 8);
  return image;
}

}  // namespace exports_test
