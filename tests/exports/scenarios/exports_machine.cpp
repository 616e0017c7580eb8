#include "exports_machine.h"

#include <filesystem>

#include "sim/machine.h"
#include "sim/template_parts.h"
#include "test_machine.h"

namespace exports_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kUsbSectors = 500118192;

json BridgedDrive(int port) {
  return {{"family", "QC1100"},
          {"serial", "QC11U00000000" + std::to_string(port)},
          {"model", "QRX USB DRIVE " + std::to_string(port)},
          {"firmwareRevision", "Q1100R10"},
          {"capacityBlocks", kUsbSectors},
          {"activation", "controller"}};
}

json BridgedDisk(int port, const std::string& vendor, const std::string& product,
                 const std::string& revision) {
  return {{"number", DiskOfPort(port)}, {"vendor", vendor},       {"product", product},
          {"revision", revision},       {"sectors", kUsbSectors}, {"partition_style", "raw"}};
}

json MakerBridge() {
  const json model = {{"kind", "qrx_bridge"},
                      {"product", "QB2100"},
                      {"revision", "2.01"},
                      {"drive", BridgedDrive(kMakerPort)}};
  return {{"port", kMakerPort},
          {"vid", "0x03FC"},
          {"pid", "0x2100"},
          {"serial", "QB2100000000A1"},
          {"bridge", "qrx"},
          {"model", model},
          {"disk", BridgedDisk(kMakerPort, "QRX", "QB2100 NVMe", "2.01")}};
}

json VendorBridge(int port, const char* kind, const char* vid, const char* pid,
                  const std::string& serial, const std::string& vendor, const std::string& product,
                  const std::string& revision) {
  const json model = {
      {"kind", kind},
      {"inquiry", {{"vendor", vendor}, {"product", product}, {"revision", revision}}},
      {"drive", BridgedDrive(port)}};
  const std::string bridge(kind, std::string(kind).find('_'));
  return {{"port", port},
          {"vid", vid},
          {"pid", pid},
          {"serial", serial},
          {"bridge", bridge},
          {"model", model},
          {"disk", BridgedDisk(port, vendor, product, revision)}};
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
  machine["pci"].push_back(parts::OfaDriver(MakerController(kOfaKey, 6, kOfaDisk)));
  machine["volumes"].push_back(parts::Volume(kInboxVolume, kInboxDisk, 1));
  machine["pci"].push_back(parts::UsbHostController(
      "usb0", 4,
      json::array({MakerBridge(),
                   VendorBridge(kAsmediaPort, "asmedia_bridge", "0x174C", "0x2362",
                                "MSFT30AA0000000000001", "ASMT", "2362 NVMe", "0"),
                   VendorBridge(kJmicronPort, "jmicron_bridge", "0x152D", "0x0583", "DD564198838A0",
                                "JMicron", "Tech", "0204")})));
}

const bool g_machineReady = [] {
  const fs::path folder = test_support::SelectMachine("irst", AddDrives, "fw-exports-tests");
  if (folder.empty()) return false;
  // Dump files and firmware files live in the current directory.
  std::error_code ec;
  fs::current_path(folder, ec);
  return !ec;
}();

}  // namespace

bool MachineReady() { return g_machineReady; }

int DiskOfPort(int port) { return kOfaDisk + port; }

std::string UsbTraceDevice(int port) { return "usb0.port" + std::to_string(port) + ".disk"; }

std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes) {
  std::vector<BYTE> image(bytes);
  for (std::size_t i = 0; i < bytes; ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
  std::string trailer = revision;
  trailer.resize(8, ' ');
  std::copy(trailer.begin(), trailer.end(), image.end() - 8);
  return image;
}

}  // namespace exports_test
