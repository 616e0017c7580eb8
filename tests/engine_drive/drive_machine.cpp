#include "drive_machine.h"

#include "engine_environment.h"
#include "nand_chips.h"
#include "qc1100_sata_drives.h"

#include "sim/template_parts.h"

namespace drive_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSectors = 500118192;  // 256 GB
constexpr ULONGLONG kSmallSectors = 1000000;

json Qc1100Controller(const std::string& key, DWORD bus, DWORD diskNumber, const json& settings) {
  json model =
      parts::MakerDriveModel("QC1100", "QRX QC1100 256GB", "QC11A" + key, "Q1100R10", kSectors);
  model.update(settings);
  json controller = parts::NvmeController({.key = key,
                                           .vendorId = 0x1FAB,
                                           .deviceId = 0x4C21,
                                           .subsystemId = 0x11001FAB,
                                           .revision = 0x01,
                                           .bus = bus,
                                           .model = model});
  controller["disks"].push_back(parts::DataDisk({.number = diskNumber,
                                                 .vendor = "NVMe",
                                                 .product = "QRX QC1100 256GB",
                                                 .revision = "Q110",
                                                 .serial = "QC11_" + key,
                                                 .sectors = kSectors}));
  return controller;
}

json SataDrive(DWORD number, const std::string& product, const std::string& model) {
  const std::string serial = "QCS" + std::to_string(number) + "000000000";
  return parts::SataDisk({.number = number,
                          .vendor = "",
                          .product = product,
                          .revision = "R10",
                          .serial = serial,
                          .sectors = kSectors},
                         parts::MakerSataModel("QC1100", model, serial, "S1100R10", kSectors));
}

json UsbSataBridge() {
  return {{"port", 2},
          {"vid", "0x152D"},
          {"pid", "0x0578"},
          {"serial", "USBSATA00002"},
          {"product", "USB to ATA/ATAPI Bridge"},
          {"bridge", ""},
          {"disk",
           {{"number", kUsbDisk},
            {"vendor", "QUENRIX"},
            {"product", "QC1100 SATA 256GB"},
            {"revision", "2.01"},
            {"sectors", kSectors},
            {"partition_style", "raw"}}}};
}

constexpr DWORD kFactoryFlashType = 0x18A25;

// An edition C controller, whose SPI must be unlocked before its SPI code
// is replaced; nothing in its efuse.
json Qc1100SataEditionC() {
  return test_support::Qc1100SataOnAhci(
      "ahci2", 28, {.serial = "QC11C0000023", .disk = kQc1100EditionCDisk, .edition = 2});
}

// A drive of under 512 MiB, which no full firmware reports: the engine
// takes it for a drive in ROM or EA mode.
json SmallDrive(json controller) {
  controller["model"]["capacityBlocks"] = kSmallSectors;
  controller["disks"][0]["sectors"] = kSmallSectors;
  controller["disks"][0]["partitions"] = json::array();
  return controller;
}

// Channels 0 and 3 with CEs 0 and 1, channel 1 with CE 0 only; the flash
// type burnt into efuse.
json ChipsDrive() {
  json controller = SmallDrive(Qc1100Controller(kChipsDrive, 9, 12, json::object()));
  json& model = controller["model"];
  model["nand"] = {{"channels", 4},
                   {"cesPerChannel", 2},
                   {"chips",
                    {{{"channel", 0}, {"ce", 0}},
                     {{"channel", 0}, {"ce", 1}},
                     {{"channel", 1}, {"ce", 0}},
                     {{"channel", 3}, {"ce", 0}},
                     {{"channel", 3}, {"ce", 1}}}}};
  model["efuse"] = {{{"index", 4}, {"value", "0x00018A25"}}};
  return controller;
}

// Runs its ROM code (no download tag), GPIO7 strap clear (six address
// cycles); channel 1 carries a chip of another part.
json RomChipsDrive() {
  json controller = SmallDrive(Qc1100Controller(kRomChipsDrive, 10, 13, json::object()));
  json& model = controller["model"];
  model["bootsSpiCode"] = false;
  model["strap"] = "0x30";
  model["nand"] = {{"channels", 2},
                   {"cesPerChannel", 1},
                   {"chips",
                    {{{"channel", 0}, {"ce", 0}},
                     {{"channel", 1}, {"ce", 0}, {"id", {"0x98", "0x3C", "0x98", "0xB3"}}}}}};
  return controller;
}

// A QC1200, whose loader stages SPI images, with SPI code of version 0x23.
json SpiLoaderDrive() {
  json controller = parts::Qc1200Controller(kSpiLoaderDrive, 11, 14);
  controller["model"]["spiVersionTag"] = "0x23";
  return controller;
}

// A QC1200 NVMe drive for the line's flows: SPI code, no system on its NAND;
// its full size shows once an LLF put the system there.
json Qc1200FlowDrive(const char* key, int index, DWORD disk, bool dramLess) {
  json controller = parts::Qc1200Controller(key, index, disk);
  json& model = controller["model"];
  model["formatted"] = false;
  model["dramLess"] = dramLess;
  model["nand"] = {{"channels", 2}, {"cesPerChannel", 2}};
  return controller;
}

// A QC1100 in its full firmware whose adapter names `maxTransfer` bytes as
// its largest transfer, for the burn-in over the first 10 MiB.
json BurnInDrive(const char* key, DWORD bus, DWORD disk, DWORD maxTransfer) {
  return Qc1100Controller(key, bus, disk, {{"max_transfer_length", maxTransfer}});
}

// A QC1500 in its SPI code (EA mode), no system on its NAND.
json Qc1500SpiDrive(const char* key, DWORD bus, DWORD disk) {
  const std::string product = "QRX QC1500 1TB";
  json model = parts::MakerDriveModel("QC1500", product, "QC1500_" + std::string(key), "C1500R10",
                                      kSmallSectors);
  model["formatted"] = false;
  model["nand"] = {{"channels", 2}, {"cesPerChannel", 2}};
  json controller = parts::NvmeController({.key = key,
                                           .vendorId = 0x1FAB,
                                           .deviceId = 0x4C25,
                                           .subsystemId = 0x15001FAB,
                                           .revision = 0x01,
                                           .bus = bus,
                                           .model = model});
  json entry = parts::DataDisk({.number = disk,
                                .vendor = "NVMe",
                                .product = product,
                                .revision = "C150",
                                .serial = "QC1500_" + std::string(key),
                                .sectors = kSmallSectors});
  entry["partitions"] = json::array();
  controller["disks"].push_back(std::move(entry));
  return controller;
}

// A SATA drive of `family` and silicon `edition` in its SPI code, no system
// on its NAND, its NOR open to the host.
json StepSataDisk(DWORD number, const std::string& family, int edition) {
  const std::string serial = family + "T" + std::to_string(number) + "0000000";
  const std::string product = "QUENRIX " + family + " 256MB";
  json model = parts::MakerSataModel(family, product, serial, "S1300R10", kSmallSectors);
  model["edition"] = edition;
  model["formatted"] = false;
  model["norLocked"] = false;
  model["nand"] = {{"channels", 2},
                   {"cesPerChannel", 8},
                   {"chips", json::array({test_support::Chip(0, 0), test_support::Chip(0, 1)})}};
  json disk = parts::SataDisk({.number = number,
                               .vendor = "",
                               .product = product,
                               .revision = "S1300R10",
                               .serial = serial,
                               .sectors = kSmallSectors},
                              model);
  disk["partitions"] = json::array();
  return disk;
}

// The step table's own drives (step_failure_paths_test.cpp).
void AddStepDrives(json& pci) {
  pci.push_back(Qc1100Controller(kStepQc1100Drive, 50, 52, {{"formatted", false}, {"edition", 0}}));
  pci.push_back(Qc1200FlowDrive(kStepQc1200Drive, 51, 53, false));
  pci.push_back(Qc1500SpiDrive(kStepQc1500Drive, 52, 54));
  json ahci = parts::MakerAhciController("ahci-steps", 29);
  for (const StepSata& each : kStepSataDisks) {
    ahci["disks"].push_back(StepSataDisk(each.disk, each.family, each.edition));
  }
  pci.push_back(std::move(ahci));
  pci.push_back(test_support::Qc1100SataOnAhci(
      "ahci-steps11", 30, {.serial = "QC11T0000055", .disk = kStepQc1100SataDisk}));
}

void AddDrives(json& machine) {
  machine["clock"]["scale"] = 100;
  json& pci = machine["pci"];
  pci.push_back(Qc1100Controller(kFullDrive, 5, kFullDisk, json::object()));
  pci.push_back(Qc1100Controller(kEaDrive, 6, 6, {{"formatted", false}, {"edition", 2}}));
  pci.push_back(Qc1100Controller(kRomDrive, 7, 7, {{"bootsSpiCode", false}, {"strap", "0xA0"}}));
  pci.push_back(Qc1100Controller(kForcedDrive, 8, 8, {{"strap", "0x10"}}));
  pci.push_back(ChipsDrive());
  pci.push_back(RomChipsDrive());
  pci.push_back(SpiLoaderDrive());
  // The flows' own drive: SPI code in EA mode on an edition A controller.
  pci.push_back(
      Qc1100Controller(kFlowDrive, 12, kFlowDisk, {{"formatted", false}, {"edition", 0}}));
  pci.push_back(Qc1200FlowDrive(kQc1200DramDrive, 13, 16, false));
  pci.push_back(Qc1200FlowDrive(kQc1200DramLessDrive, 14, 17, true));
  pci.push_back(BurnInDrive(kBurnIn128KDrive, 34, 29, 128 * 1024));
  pci.push_back(BurnInDrive(kBurnIn3MDrive, 35, 30, 3 * 1024 * 1024));
  pci.push_back(BurnInDrive(kBurnIn16MDrive, 36, 31, 16 * 1024 * 1024));
  for (json& controller : pci) {
    if (controller.value("kind", "") != "ahci") continue;
    controller["disks"].push_back(SataDrive(kModelMarkerDisk, "SSD 256GB", "QUENRIX SSD 256GB"));
    controller["disks"].push_back(SataDrive(kVendorMarkerDisk, "SSD 512GB", "GENERIC SATA SSD"));
  }
  pci.push_back(test_support::Qc1100SataOnAhci(
      "ahci1", 24,
      {.serial = "QC11S0000018", .disk = kQc1100SataDisk, .efuseFlashType = kFactoryFlashType}));
  pci.push_back(Qc1100SataEditionC());
  // The QC1100 SATA drive behind its bridge on port 4 (port 3 stays empty).
  const json bridged = test_support::Qc1100SataBehindBridge(
      4, {.serial = "QC11U0000019", .disk = kQc1100UsbDisk, .efuseFlashType = kFactoryFlashType});
  pci.push_back(parts::UsbHostController("usb0", 4, json::array({UsbSataBridge(), bridged})));
  // QC1100 SATA drives whose NAND holds a whole system, one on each link.
  json ahci43 = test_support::Qc1100SataOnAhci("ahci43", 0,
                                               {.serial = "QC11W0000043",
                                                .disk = kQc1100WholeSystemDisk,
                                                .efuseFlashType = kFactoryFlashType,
                                                .wholeSystem = true});
  ahci43["bus"] = 43;
  pci.push_back(std::move(ahci43));
  json usb43 = parts::UsbHostController(
      "usb43", 2,
      json::array({test_support::Qc1100SataBehindBridge(1, {.serial = "QC11W0000044",
                                                            .disk = kQc1100WholeSystemUsbDisk,
                                                            .efuseFlashType = kFactoryFlashType,
                                                            .wholeSystem = true})}));
  usb43["bus"] = 44;
  usb43["device"] = 0;
  pci.push_back(std::move(usb43));
  AddStepDrives(pci);
  pci.push_back(Qc1100Controller(kUpdateQc1100Drive, 53, 56, json::object()));
}

const bool g_machineReady =
    engine_test::SelectEngineMachine("sata", AddDrives, "fw-engine-drive-tests");

}  // namespace

bool MachineReady() { return g_machineReady; }

}  // namespace drive_test
