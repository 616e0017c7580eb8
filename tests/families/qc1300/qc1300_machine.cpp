/*
 * Builds the simulated machine for the QC1300 tests. Each AHCI controller the base machine already
 * has gets six SATA drives that differ in NAND chip layout, system block, NOR lock and eFuse. A
 * second AHCI controller then gets three small flow drives of editions 0 to 2, and a USB host gets
 * five USB-SATA bridges. SelectEngineMachine runs during static initialisation with AddDrives as
 * the builder, and MachineReady reports its result, which the fixture's SetUp asserts.
 */
#include "qc1300_machine.h"

#include "engine_environment.h"

#include "nand_chips.h"
#include "sim/machine.h"
#include "sim/template_parts.h"

namespace qc1300_test {
namespace {

using nlohmann::json;
using test_support::Chip;
namespace parts = sim::template_parts;

// 500118192 sectors * 512 = 256,060,514,304 bytes.
constexpr ULONGLONG kSectors = 500118192;  // 256 GB

// The serial comes from the disk number, e.g. 20 gives "QC13A2000000000". The system block is
// added only when given, so the other drives report none.
json Qc1300Drive(DWORD number, json chips, json systemBlock) {
  const std::string serial = "QC13A" + std::to_string(number) + "00000000";
  json model =
      parts::MakerSataModel("QC1300", "QUENRIX QC1300 256GB", serial, "S1300R10", kSectors);
  model["edition"] = 0;
  model["nand"] = {{"channels", 2}, {"cesPerChannel", 8}, {"chips", std::move(chips)}};
  if (!systemBlock.is_null()) model["systemBlock"] = std::move(systemBlock);
  return parts::SataDisk({.number = number,
                          .vendor = "",
                          .product = "QUENRIX QC1300 256GB",
                          .revision = "S1300R10",
                          .serial = serial,
                          .sectors = kSectors},
                         model);
}

// SLC 10 to 13 is three blocks apart and remap 950 starts 50 before the MP end of 1000, so both
// flags hold under the rules the system-block tests check. Vendor word 0x2003 is a part those
// tests name as B60L.
json ThreeBankBlock() {
  json mapping = json::array();
  for (int i = 0; i < 16; ++i) mapping.push_back(kMappingWord(i));
  return {{"channels", 2},      {"ces", 2},           {"planes", 4},
          {"mpBlockEnd", 1000}, {"capacity", 240000}, {"vendorWord", "0x2003"},
          {"remapStart", 950},  {"slcStart", 10},     {"slcEnd", 13},
          {"mapping", mapping}};
}

// SLC 10 to 12 is only two apart and remap 936 starts 64 before the end, so neither flag holds.
json PlainBlock() {
  return {{"channels", 1},      {"ces", 2},           {"planes", 2},
          {"mpBlockEnd", 1000}, {"capacity", 120000}, {"vendorWord", "0x2FFF"},
          {"remapStart", 936},  {"slcStart", 10},     {"slcEnd", 12}};
}

// 0x80000 * 512 = 0x10000000 bytes.
constexpr ULONGLONG kSmallSectors = 0x80000;  // 256 MiB

json FlowModel(DWORD number, int edition = 0) {
  // Takes only the model of a two-chip channel-0 drive, then shrinks it, leaves it unformatted and
  // locks the NOR on every edition except 2.
  json model = Qc1300Drive(number, {Chip(0, 0), Chip(0, 1)}, json())["model"];
  model["capacityBlocks"] = kSmallSectors;
  model["formatted"] = false;
  model["norLocked"] = edition != 2;
  model["edition"] = edition;
  return model;
}

json FlowPort() {
  json controller = parts::MakerAhciController("ahci-q13", 25);
  json disk = Qc1300Drive(kAhciFlowDisk, {}, json());
  disk["model"] = FlowModel(kAhciFlowDisk);
  disk["sectors"] = kSmallSectors;
  disk["partitions"] = json::array();
  controller["disks"].push_back(std::move(disk));
  int edition = 1;
  // edition++ gives the edition-B disk edition 1 and the edition-C disk edition 2, after the plain
  // flow disk's 0.
  for (const DWORD number : {kEditionBDisk, kEditionCDisk}) {
    json other = Qc1300Drive(number, {}, json());
    other["model"] = FlowModel(number, edition++);
    other["sectors"] = kSmallSectors;
    other["partitions"] = json::array();
    controller["disks"].push_back(std::move(other));
  }
  return controller;
}

json FlowBridge(int port, DWORD number, int edition, DWORD rebootAwayMs = 0) {
  json model = FlowModel(number, edition);
  // The reboot delay is set only when non-zero, so the model's own default holds otherwise.
  if (rebootAwayMs != 0) model["rebootAwayMs"] = rebootAwayMs;
  return {{"port", port},
          {"vid", "0x152D"},
          {"pid", "0x0578"},
          {"serial", "USBSATA1300" + std::to_string(port)},
          {"product", "USB to ATA/ATAPI Bridge"},
          {"bridge", ""},
          {"model", std::move(model)},
          {"disk",
           {{"number", number},
            {"vendor", "QUENRIX"},
            {"product", "QC1300 SATA 256MB"},
            {"revision", "S1300R10"},
            {"sectors", kSmallSectors},
            {"partition_style", "raw"}}}};
}

void AddDrives(json& machine) {
  machine["clock"]["scale"] = 100;
  // The loop runs only over the controllers present on entry; the flow port is appended after it,
  // so it does not get these six drives.
  for (json& controller : machine["pci"]) {
    if (controller.value("kind", "") != "ahci") continue;
    json& disks = controller["disks"];
    disks.push_back(
        Qc1300Drive(kThreeBankDisk, {Chip(0, 0), Chip(0, 1), Chip(1, 0)}, ThreeBankBlock()));
    disks.push_back(Qc1300Drive(kChannel0Disk, {Chip(0, 0), Chip(0, 2)}, PlainBlock()));
    json other = Chip(1, 1);
    // Only this second chip carries a different ID, which makes the mixed disk.
    other["id"] = {"0x98", "0x3C", "0x98", "0xB3", "0x76", "0x72"};
    disks.push_back(Qc1300Drive(kMixedDisk, {Chip(0, 0), other}, json()));
    disks.push_back(Qc1300Drive(kChannel1Disk, {Chip(1, 1), Chip(1, 3)}, json()));
    disks.push_back(Qc1300Drive(kSpiDisk, json::array({Chip(0, 0)}), json()));
    json locked = Qc1300Drive(kLockedDisk, json::array({Chip(0, 0)}), json());
    locked["model"]["norLocked"] = true;
    locked["model"]["efuse"] = {{{"index", 4}, {"value", kBurntMapping}}};
    disks.push_back(std::move(locked));
  }
  machine["pci"].push_back(FlowPort());
  machine["pci"].push_back(parts::UsbHostController(
      "usb0", 6,
      json::array({FlowBridge(2, kBridgeFlowDisk, 0), FlowBridge(3, kEditionBBridgeDisk, 1),
                   FlowBridge(4, kEditionCBridgeDisk, 2),
                   FlowBridge(5, kLateBridgeDisk, 0, kLateRebootMs),
                   FlowBridge(6, kLostBridgeDisk, 0, kLostRebootMs)})));
}

// Built once at static initialisation, in this file's unnamed namespace, before any test's SetUp
// reads it through MachineReady.
const bool g_machineReady = engine_test::SelectEngineMachine("sata", AddDrives, "fw-qc1300-tests");

}  // namespace

bool MachineReady() { return g_machineReady; }

}  // namespace qc1300_test
