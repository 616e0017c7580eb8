/*
 * Builds the QC1400 test machine by adding a fixed set of disks to each AHCI controller of the
 * "sata" machine. Drive() turns a disk number, family and NAND chip list into one disk description
 * built from the template parts, with a system block whose mapping words follow a fixed pattern.
 * AddDrives is handed to SelectEngineMachine once, when this file's globals are initialized, and
 * MachineReady only returns that stored result.
 */
#include "qc1400_machine.h"

#include "engine_environment.h"
#include "nand_chips.h"
#include "qc1300_machine.h"

#include "sim/machine.h"
#include "sim/template_parts.h"

namespace qc1300_test {
namespace {

using nlohmann::json;
using test_support::Chip;
using test_support::X16Chip;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSectors = 500118192;  // 256 GB

json Drive(DWORD number, const std::string& family, json chips, bool spiCode) {
  // For disk 40 the serial is "QC14A4000000000", so each drive number gives its own serial.
  const std::string serial = "QC14A" + std::to_string(number) + "00000000";
  const std::string product = "QUENRIX " + family + " 256GB";
  json model = parts::MakerSataModel(family, product, serial, "S1400R10", kSectors);
  model["edition"] = 0;
  // A drive in ROM code has no system on its NAND yet.
  model["formatted"] = spiCode;
  // Both flags come from spiCode, so a drive is formatted exactly when it boots its SPI code.
  model["bootsSpiCode"] = spiCode;
  model["nand"] = {{"channels", 2}, {"cesPerChannel", 8}, {"chips", std::move(chips)}};
  json mapping = json::array();
  // Word i is 0x14000000 + i * 0x101, so word 12 is 0x14000C0C, the pattern the system block tests
  // read back.
  for (int i = 0; i < 16; ++i) mapping.push_back(0x14000000u + static_cast<DWORD>(i) * 0x101);
  // Vendor word 0x200A is the one the part-code table maps to "A58L".
  model["systemBlock"] = {{"channels", 2},      {"ces", 2},           {"planes", 4},
                          {"capacity", 240000}, {"mpBlockEnd", 1000}, {"vendorWord", "0x200A"},
                          {"mapping", mapping}};
  json disk = parts::SataDisk({.number = number,
                               .vendor = "",
                               .product = product,
                               .revision = "S1400R10",
                               .serial = serial,
                               .sectors = kSectors},
                              model);
  disk["partitions"] = json::array();
  return disk;
}

void AddDrives(json& machine) {
  machine["clock"]["scale"] = 100;
  for (json& controller : machine["pci"]) {
    // value() with a default skips controllers that have no "kind" instead of throwing.
    if (controller.value("kind", "") != "ahci") continue;
    json& disks = controller["disks"];
    // Disks 40, 42, 43-48 and 50 share this layout of three x8 chips.
    const json x8 = {Chip(0, 0), Chip(0, 1), Chip(1, 0)};
    disks.push_back(Drive(kX8Disk, "QC1400", x8, false));
    disks.push_back(Drive(kX16Disk, "QC1400", {X16Chip(0, 0), X16Chip(1, 3)}, false));
    disks.push_back(Drive(kEaDisk, "QC1400", x8, true));
    // Efuse cannot be undone: a drive for each efuse state a test starts
    // from.
    for (DWORD number = kQc1600Disk; number <= kLastQc1600Disk; ++number)
      disks.push_back(Drive(number, "QC1600", x8, false));
    disks.push_back(Drive(kMixedWidthDisk, "QC1400", {Chip(0, 0), X16Chip(1, 0)}, false));
    // Built like disk 42, so resetting it leaves disk 42's NOR and NAND untouched.
    disks.push_back(Drive(kResetEaDisk, "QC1400", x8, true));
  }
}

const bool g_machineReady = engine_test::SelectEngineMachine("sata", AddDrives, "fw-qc1400-tests");

}  // namespace

bool MachineReady() { return g_machineReady; }

}  // namespace qc1300_test
