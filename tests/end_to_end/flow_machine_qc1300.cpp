#include "flow_machine_qc1300.h"

#include <string>

#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr DWORD kDisk = 1;
constexpr ULONGLONG kSmallSectors = 0x80000;    // 256 MiB: no LLF information
constexpr ULONGLONG kWholeSectors = 500118192;  // 256 GB
constexpr char kProduct[] = "QUENRIX QC1300 256GB";
constexpr char kRevision[] = "S1300R10";
constexpr char kSerial[] = "QC13S0000001";

json SystemBlock() {
  return {{"channels", 1},      {"ces", 2},           {"planes", 2},
          {"mpBlockEnd", 1000}, {"capacity", 240000}, {"vendorWord", "0x2001"},
          {"remapStart", 0},    {"slcStart", 10},     {"slcEnd", 13}};
}

json Model(const Qc1300SataDrive& drive, const std::string& serial, ULONGLONG sectors) {
  json model = parts::MakerSataModel("QC1300", kProduct, serial, kRevision, sectors);
  model["edition"] = drive.edition;
  model["formatted"] = drive.wholeSystem;
  model["norLocked"] = !drive.wholeSystem && drive.edition != 2;
  model["capacityBlocks"] = sectors;
  model["nand"] = {
      {"channels", 2},
      {"cesPerChannel", 8},
      {"chips", json::array({{{"channel", 0}, {"ce", 0}}, {{"channel", 0}, {"ce", 1}}})}};
  if (drive.wholeSystem) {
    model["systemBlock"] = SystemBlock();
    model["wwn"] = kQc1300WholeSystemWwn;
  }
  if (drive.rebootAwayMs != 0) model["rebootAwayMs"] = drive.rebootAwayMs;
  if (drive.efuseFlashType != 0) {
    model["efuse"] = json::array({{{"index", 4}, {"value", drive.efuseFlashType}}});
  }
  return model;
}

}  // namespace

test_support::MachineEdit WithQc1300Sata(const Qc1300SataDrive& drive) {
  return [drive](json& machine) {
    machine["clock"]["scale"] = 100;
    const std::string serial = drive.wholeSystem ? kQc1300WholeSystemSerial : kSerial;
    const ULONGLONG sectors = drive.wholeSystem ? kWholeSectors : kSmallSectors;
    if (drive.usbBridge) {
      const json bridge = {{"port", 2},
                           {"vid", "0x152D"},
                           {"pid", "0x0578"},
                           {"serial", "USBSATA13002"},
                           {"product", "USB to ATA/ATAPI Bridge"},
                           {"bridge", ""},
                           {"model", Model(drive, serial, sectors)},
                           {"disk",
                            {{"number", kDisk},
                             {"vendor", "QUENRIX"},
                             {"product", "QC1300 SATA 256GB"},
                             {"revision", kRevision},
                             {"sectors", sectors},
                             {"partition_style", "raw"}}}};
      machine["pci"].push_back(parts::UsbHostController("usb0", 4, json::array({bridge})));
      return;
    }
    json controller = parts::MakerAhciController("ahci1", 24);
    json disk = parts::SataDisk({.number = kDisk,
                                 .vendor = "",
                                 .product = kProduct,
                                 .revision = kRevision,
                                 .serial = serial,
                                 .sectors = sectors},
                                Model(drive, serial, sectors));
    disk["partitions"] = json::array();
    controller["disks"].push_back(disk);
    machine["pci"].push_back(controller);
  };
}

}  // namespace road_test
