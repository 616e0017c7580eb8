// The machine of the QC1500 line's tests (the engine's drive fixture reads
// it through drive_machine.h): the "sata" machine with, on PCIe,
//   q15Full   a QC1500 running its full firmware (1 TB), four channels of
//             four CEs, the Micron part on channels 0-3 CE 0 and channel 0
//             CE 1; its system block names vendor word 0x4013 ("R84N")
//             (bus 20, disk 20)
//   q15Spi    a QC1500 in its SPI code (EA mode), no system on its NAND, the
//             same chips (bus 21, disk 21)
//   q15Dead   a QC1500 in its SPI code whose OTP controller is dead (bus 22,
//             disk 22)
//   q17Full   a QC1700 running its full firmware, the same chips (bus 23,
//             disk 23)
//   q15Blank  a QC1500 in its SPI code that reports no serial number (its
//             field holds blanks), the same chips (bus 24, disk 24)
//   q17Blank  a QC1700 in its SPI code whose serial number field holds NULs,
//             the same chips (bus 25, disk 25)
// The clock runs a hundred times faster than real time.
#include "qc1500_machine.h"
#include "drive_machine.h"
#include "engine_environment.h"
#include "nand_chips.h"
#include "sim/template_parts.h"

namespace drive_test {
namespace {

using nlohmann::json;
using test_support::Chip;
namespace parts = sim::template_parts;

constexpr ULONGLONG kFullSectors = 2000409264;  // 1 TB
constexpr ULONGLONG kSmallSectors = 1000000;

json Controller(const std::string& key, const std::string& family, WORD deviceId, DWORD bus,
                DWORD disk, bool full, const json& extra) {
  const ULONGLONG sectors = full ? kFullSectors : kSmallSectors;
  const std::string product = "QRX " + family + " 1TB";
  json model = parts::MakerDriveModel(family, product, family + "_" + key, "C1500R10", sectors);
  model["formatted"] = full;
  model["sblkFlashVendor"] = "0x4013";
  model["nand"] = {{"channels", 4},
                   {"cesPerChannel", 4},
                   {"chips", {Chip(0, 0), Chip(1, 0), Chip(2, 0), Chip(3, 0), Chip(0, 1)}}};
  model.update(extra);
  json controller = parts::NvmeController({.key = key,
                                           .vendorId = 0x1FAB,
                                           .deviceId = deviceId,
                                           .subsystemId = 0x15001FAB,
                                           .revision = 0x01,
                                           .bus = bus,
                                           .model = model});
  json diskEntry = parts::DataDisk({.number = disk,
                                    .vendor = "NVMe",
                                    .product = product,
                                    .revision = "C150",
                                    .serial = family + "_" + key,
                                    .sectors = sectors});
  if (!full) diskEntry["partitions"] = json::array();
  controller["disks"].push_back(diskEntry);
  return controller;
}

void AddDrives(json& machine) {
  machine["clock"]["scale"] = 100;
  json& pci = machine["pci"];
  pci.push_back(
      Controller(qc1500_test::kFullDrive, "QC1500", 0x4C25, 20, 20, true, json::object()));
  pci.push_back(
      Controller(qc1500_test::kSpiDrive, "QC1500", 0x4C25, 21, 21, false, json::object()));
  pci.push_back(
      Controller(qc1500_test::kDeadDrive, "QC1500", 0x4C25, 22, 22, false, {{"otpDead", true}}));
  pci.push_back(
      Controller(qc1500_test::kQc1700Drive, "QC1700", 0x4C31, 23, 23, true, json::object()));
  pci.push_back(
      Controller(qc1500_test::kBlankDrive, "QC1500", 0x4C25, 24, 24, false, {{"serial", ""}}));
  pci.push_back(Controller(qc1500_test::kQc1700BlankDrive, "QC1700", 0x4C31, 25, 25, false,
                           {{"serial", std::string(20, '\0')}}));
}

const bool g_machineReady = engine_test::SelectEngineMachine("sata", AddDrives, "fw-qc1500-tests");

}  // namespace

bool MachineReady() { return g_machineReady; }

}  // namespace drive_test
