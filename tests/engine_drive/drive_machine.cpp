#include "drive_machine.h"

#include "engine_environment.h"

#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"
#include "sim/template_parts.h"
#include "test_machine.h"

namespace drive_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSectors = 500118192;  // 256 GB
constexpr ULONGLONG kSmallSectors = 1000000;

json Qc1100Controller(const std::string& key, DWORD bus, DWORD diskNumber) {
  json controller =
      parts::NvmeController({.key = key,
                             .vendorId = 0x1FAB,
                             .deviceId = 0x4C21,
                             .subsystemId = 0x11001FAB,
                             .revision = 0x01,
                             .bus = bus,
                             .model = parts::MakerDriveModel("QC1100", "QRX QC1100 256GB",
                                                             "QC11A" + key, "Q1100R10", kSectors)});
  controller["disks"].push_back(parts::DataDisk({.number = diskNumber,
                                                 .vendor = "NVMe",
                                                 .product = "QRX QC1100 256GB",
                                                 .revision = "Q110",
                                                 .serial = "QC11_" + key,
                                                 .sectors = kSectors}));
  return controller;
}

// Channels 0 and 3 with CEs 0 and 1, channel 1 with CE 0 only; the flash
// type burnt into efuse.
// A drive of under 512 MiB, which no full firmware reports: the engine
// takes it for a drive in ROM or EA mode.
json SmallDrive(json controller) {
  controller["model"]["capacityBlocks"] = kSmallSectors;
  controller["disks"][0]["sectors"] = kSmallSectors;
  controller["disks"][0]["partitions"] = json::array();
  return controller;
}

json ChipsDrive() {
  json controller = SmallDrive(Qc1100Controller(kChipsDrive, 6, 4));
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
json RomDrive() {
  json controller = SmallDrive(Qc1100Controller(kRomDrive, 7, 5));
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
  json controller = parts::Qc1200Controller(kSpiLoaderDrive, 8, 6);
  controller["model"]["spiVersionTag"] = "0x23";
  return controller;
}

void AddDrives(json& machine) {
  machine["clock"]["scale"] = 100;
  machine["pci"].push_back(Qc1100Controller(kFullDrive, 5, 3));
  machine["pci"].push_back(ChipsDrive());
  machine["pci"].push_back(RomDrive());
  machine["pci"].push_back(SpiLoaderDrive());
}

const bool g_machineReady =
    !test_support::SelectMachine("default", AddDrives, "fw-engine-drive-tests").empty();

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new engine_test::EngineEnvironment(g_machineReady));

}  // namespace

bool MachineReady() { return g_machineReady; }

DEVINST ControllerInstance(const std::string& key) {
  const sim::ControllerInfo* controller = sim::Machine::Current().GetTopology().FindController(key);
  return controller == nullptr ? 0 : controller->devInst;
}

sim::nvme::Controller& ControllerOf(const std::string& key) {
  auto* model = dynamic_cast<sim::nvme::NvmeDriveModel*>(sim::Machine::Current().Model(key));
  return model->GetController();
}

}  // namespace drive_test
