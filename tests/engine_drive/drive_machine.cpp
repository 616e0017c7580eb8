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

void AddDrives(json& machine) {
  machine["clock"]["scale"] = 100;
  machine["pci"].push_back(Qc1100Controller(kFullDrive, 5, 3));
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
