#include "flow_machine_qc1600.h"

#include <string>

#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSmallSectors = 0x80000;    // 256 MiB: no LLF information
constexpr ULONGLONG kWholeSectors = 500118192;  // 256 GB
constexpr char kProduct[] = "QUENRIX QC1600 256GB";
constexpr char kRevision[] = "S1600R10";

json Chip(int channel, int ce) { return {{"channel", channel}, {"ce", ce}}; }

ULONGLONG Sectors(const Qc1600SataDrive& drive) {
  return drive.wholeSystem ? kWholeSectors : kSmallSectors;
}

json Model(const Qc1600SataDrive& drive, const std::string& serial) {
  json model = parts::MakerSataModel("QC1600", kProduct, serial, kRevision, Sectors(drive));
  model["edition"] = 1;
  model["formatted"] = drive.wholeSystem;
  model["norLocked"] = true;
  model["capacityBlocks"] = Sectors(drive);
  if (drive.romCode) model["bootsSpiCode"] = false;
  if (drive.efuseWord12 != 0) {
    // Two 16-bit units a word: word 12 is unit 24.
    model["efuse"] = json::array({{{"index", 24}, {"value", drive.efuseWord12}}});
  }
  model["nand"] = {{"channels", 2},
                   {"cesPerChannel", 8},
                   {"chips", json::array({Chip(0, 0), Chip(0, 1), Chip(1, 0)})}};
  // The system the package's configuration formatted: its capacity and the
  // first four die-mapping words, by which the program finds that
  // configuration again.
  json mapping = json::array({0x060C0800u, 0x0E040A02u, 0x07030901u, 0x0F0D0B05u});
  for (int i = 4; i < 16; ++i) mapping.push_back(0);
  model["systemBlock"] = {{"channels", 2},         {"ces", 2},
                          {"planes", 4},           {"mpBlockEnd", 1000},
                          {"capacity", 500118191}, {"vendorWord", "0x2010"},
                          {"mapping", mapping}};
  return model;
}

std::string Serial(const Qc1600SataDrive& drive, int index) {
  return std::string("QC16") + (drive.usbBridge ? "U" : "S") + "000000" + std::to_string(index + 1);
}

json Disk(const Qc1600SataDrive& drive, int index) {
  const std::string serial = Serial(drive, index);
  json disk = parts::SataDisk({.number = static_cast<DWORD>(1 + index),
                               .vendor = "",
                               .product = kProduct,
                               .revision = kRevision,
                               .serial = serial,
                               .sectors = Sectors(drive)},
                              Model(drive, serial));
  disk["partitions"] = json::array();
  return disk;
}

// The drive behind a USB-SATA bridge on root hub port 2.
json BridgePort(const Qc1600SataDrive& drive) {
  return {{"port", 2},
          {"vid", "0x152D"},
          {"pid", "0x0578"},
          {"serial", "USBSATA00002"},
          {"product", "USB to ATA/ATAPI Bridge"},
          {"bridge", ""},
          {"model", Model(drive, Serial(drive, 0))},
          {"disk",
           {{"number", 1},
            {"vendor", "QUENRIX"},
            {"product", "QC1600 SATA 256GB"},
            {"revision", "2.01"},
            {"sectors", Sectors(drive)},
            {"partition_style", "raw"}}}};
}

}  // namespace

test_support::MachineEdit WithQc1600Sata(const Qc1600SataDrive& drive) {
  return [drive](json& machine) {
    machine["clock"]["scale"] = 100;
    if (drive.usbBridge) {
      machine["pci"].push_back(
          parts::UsbHostController("usb0", 4, json::array({BridgePort(drive)})));
      return;
    }
    if (drive.weakSpiProgram) {
      machine["faults"] =
          json::array({{{"kind", "weak_spi_program"}, {"device", kFlowAhciDisk}, {"nth", 0}}});
    }
    json controller = parts::MakerAhciController("ahci1", 24);
    for (int i = 0; i < drive.count; ++i) controller["disks"].push_back(Disk(drive, i));
    machine["pci"].push_back(controller);
  };
}

}  // namespace road_test
