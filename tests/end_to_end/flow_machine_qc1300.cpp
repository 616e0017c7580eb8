#include "flow_machine_qc1300.h"

#include <string>

#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr DWORD kDisk = 1;
constexpr ULONGLONG kSmallSectors = 0x80000;  // 256 MiB: no LLF information
constexpr char kProduct[] = "QUENRIX QC1300 256GB";
constexpr char kRevision[] = "S1300R10";
constexpr char kSerial[] = "QC13S0000001";

json Model(const Qc1300SataDrive& drive) {
  json model = parts::MakerSataModel("QC1300", kProduct, kSerial, kRevision, kSmallSectors);
  model["edition"] = drive.edition;
  model["formatted"] = false;
  model["norLocked"] = drive.edition != 2;
  model["capacityBlocks"] = kSmallSectors;
  model["nand"] = {
      {"channels", 2},
      {"cesPerChannel", 8},
      {"chips", json::array({{{"channel", 0}, {"ce", 0}}, {{"channel", 0}, {"ce", 1}}})}};
  return model;
}

}  // namespace

test_support::MachineEdit WithQc1300Sata(const Qc1300SataDrive& drive) {
  return [drive](json& machine) {
    machine["clock"]["scale"] = 100;
    json controller = parts::MakerAhciController("ahci1", 24);
    json disk = parts::SataDisk({.number = kDisk,
                                 .vendor = "",
                                 .product = kProduct,
                                 .revision = kRevision,
                                 .serial = kSerial,
                                 .sectors = kSmallSectors},
                                Model(drive));
    disk["partitions"] = json::array();
    controller["disks"].push_back(disk);
    machine["pci"].push_back(controller);
  };
}

}  // namespace road_test
