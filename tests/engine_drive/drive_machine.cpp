#include "drive_machine.h"

#include "engine_environment.h"

#include "sim/device_tree.h"
#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"
#include "sim/template_parts.h"
#include "test_machine.h"

namespace drive_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSectors = 500118192;  // 256 GB

json Qc1100Controller(const std::string& key, DWORD bus, DWORD diskNumber, json settings) {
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

void AddDrives(json& machine) {
  machine["clock"]["scale"] = 100;
  json& pci = machine["pci"];
  pci.push_back(Qc1100Controller(kFullDrive, 5, kFullDisk, json::object()));
  pci.push_back(Qc1100Controller(kEaDrive, 6, 6, {{"formatted", false}, {"edition", 2}}));
  pci.push_back(Qc1100Controller(kRomDrive, 7, 7, {{"bootsSpiCode", false}, {"strap", "0xA0"}}));
  pci.push_back(Qc1100Controller(kForcedDrive, 8, 8, {{"strap", "0x10"}}));
  for (json& controller : pci) {
    if (controller.value("kind", "") != "ahci") continue;
    controller["disks"].push_back(SataDrive(kModelMarkerDisk, "SSD 256GB", "QUENRIX SSD 256GB"));
    controller["disks"].push_back(SataDrive(kVendorMarkerDisk, "SSD 512GB", "GENERIC SATA SSD"));
  }
  pci.push_back(parts::UsbHostController("usb0", 4, json::array({UsbSataBridge()})));
}

const bool g_machineReady =
    !test_support::SelectMachine("sata", AddDrives, "fw-engine-drive-tests").empty();

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new engine_test::EngineEnvironment(g_machineReady));

}  // namespace

bool MachineReady() { return g_machineReady; }

DEVINST PresentInstance(const std::string& key) {
  const sim::DevNode* node = sim::Machine::Current().Devices().PresentByKey(key);
  return node == nullptr ? 0 : node->devInst;
}

DEVINST ControllerInstance(const std::string& key) { return PresentInstance(key); }

DEVINST DiskInstance(DWORD number) { return PresentInstance(DiskKey(number)); }

std::string DiskKey(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? std::string() : disk->key;
}

sim::nvme::Controller& ControllerOf(const std::string& key) {
  auto* model = dynamic_cast<sim::nvme::NvmeDriveModel*>(sim::Machine::Current().Model(key));
  return model->GetController();
}

}  // namespace drive_test
