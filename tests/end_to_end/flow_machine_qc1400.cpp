#include "flow_machine_qc1400.h"

#include <fstream>
#include <iterator>
#include <string>

#include "qc1100_sata_drives.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr DWORD kDisk = 1;
constexpr DWORD kBridgePort = 2;
constexpr ULONGLONG kSmallSectors = 0x80000;  // 256 MiB: no LLF information
constexpr char kProduct[] = "QUENRIX QC1400 256GB";
constexpr char kRevision[] = "S1400R10";

json Model(const Qc1400SataDrive& drive, const std::string& serial) {
  json model = parts::MakerSataModel("QC1400", kProduct, serial, kRevision, kSmallSectors);
  model["edition"] = drive.edition;
  model["formatted"] = false;
  model["bootsSpiCode"] = !drive.romCode;
  model["norLocked"] = false;
  model["capacityBlocks"] = kSmallSectors;
  model["nand"] = {
      {"channels", 2},
      {"cesPerChannel", 8},
      {"chips", json::array({{{"channel", 0}, {"ce", 0}}, {{"channel", 0}, {"ce", 1}}})}};
  return model;
}

}  // namespace

test_support::MachineEdit WithQc1400Sata(const Qc1400SataDrive& drive) {
  return [drive](json& machine) {
    machine["clock"]["scale"] = 100;
    const std::string serial = drive.usbBridge ? "QC14U0000001" : "QC14S0000001";
    if (drive.usbBridge) {
      // The bridge's USB device as the QC1100 SATA's, with this drive
      // behind it.
      json entry =
          test_support::Qc1100SataBehindBridge(kBridgePort, {.serial = serial, .disk = kDisk});
      entry["model"] = Model(drive, serial);
      entry["disk"]["product"] = "QC1400 SATA 256GB";
      entry["disk"]["sectors"] = kSmallSectors;
      machine["pci"].push_back(parts::UsbHostController("usb0", 4, json::array({entry})));
      return;
    }
    json controller = parts::MakerAhciController("ahci1", 24);
    json disk = parts::SataDisk({.number = kDisk,
                                 .vendor = "",
                                 .product = kProduct,
                                 .revision = kRevision,
                                 .serial = serial,
                                 .sectors = kSmallSectors},
                                Model(drive, serial));
    disk["partitions"] = json::array();
    controller["disks"].push_back(disk);
    machine["pci"].push_back(controller);
  };
}

std::vector<BYTE> StateFile(const std::filesystem::path& state, const std::string& name) {
  std::ifstream file(state / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace road_test
