#include "flow_machine_qc1800.h"

#include <string>

#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSmallSectors = 0x80000;    // 256 MiB: no LLF information
constexpr ULONGLONG kWholeSectors = 500118192;  // 256 GB
constexpr char kProduct[] = "QUENRIX QC1800 256GB";
constexpr char kRevision[] = "S1800R10";

json Chip(int channel, int ce) { return {{"channel", channel}, {"ce", ce}}; }

json Disk(DWORD number, const std::string& serial, const Qc1800SataDrives& drives) {
  const bool wholeSystem = drives.wholeSystem;
  const ULONGLONG sectors = wholeSystem ? kWholeSectors : kSmallSectors;
  json model = parts::MakerSataModel("QC1800", kProduct, serial, kRevision, sectors);
  model["edition"] = 1;
  model["formatted"] = wholeSystem;
  model["norLocked"] = drives.norLocked;
  if (drives.romCode) model["bootsSpiCode"] = false;
  model["capacityBlocks"] = sectors;
  if (wholeSystem) {
    model["systemBlock"] = {{"channels", 2},      {"ces", 2},           {"planes", 4},
                            {"mpBlockEnd", 1000}, {"capacity", 120000}, {"vendorWord", "0x0000"}};
  }
  model["nand"] = {{"channels", 2},
                   {"cesPerChannel", 8},
                   {"chips", json::array({Chip(0, 0), Chip(0, 1), Chip(1, 0)})}};
  json disk = parts::SataDisk({.number = number,
                               .vendor = "",
                               .product = kProduct,
                               .revision = kRevision,
                               .serial = serial,
                               .sectors = sectors},
                              model);
  disk["partitions"] = json::array();
  return disk;
}

}  // namespace

test_support::MachineEdit WithQc1800Sata(const Qc1800SataDrives& drives) {
  return [drives](json& machine) {
    machine["clock"]["scale"] = 100;
    json controller = parts::MakerAhciController("ahci1", 24);
    for (int i = 0; i < drives.count; ++i) {
      controller["disks"].push_back(
          Disk(static_cast<DWORD>(1 + i), "QC18S000000" + std::to_string(1 + i), drives));
    }
    machine["pci"].push_back(controller);
  };
}

}  // namespace road_test
