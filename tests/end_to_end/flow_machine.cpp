#include "flow_machine.h"

#include "sim/machine.h"
#include "sim/nvme/controller.h"
#include "sim/nvme/nvme_drive_model.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSectors = 500118192;  // 256 GB once formatted
constexpr DWORD kFlowBus = 2;
constexpr DWORD kFlowDisk = 1;

// The NVMe controller of the flow's drive with its one disk, raw: nothing
// of the program or the system lives there.
json FlowController(json model, WORD deviceId, DWORD subsystemId, const std::string& product) {
  json controller = parts::OfaDriver(parts::NvmeController({.key = kFlowNvme,
                                                            .vendorId = 0x1FAB,
                                                            .deviceId = deviceId,
                                                            .subsystemId = subsystemId,
                                                            .revision = 0x01,
                                                            .bus = kFlowBus,
                                                            .model = std::move(model)}));
  json disk = parts::DataDisk({.number = kFlowDisk,
                               .vendor = "NVMe",
                               .product = product,
                               .revision = "Q110",
                               .serial = "QC11_FLOW",
                               .sectors = kSectors});
  disk.erase("partitions");
  disk["partition_style"] = "raw";
  controller["disks"].push_back(disk);
  return controller;
}

constexpr ULONGLONG kSmallSectors = 1000000;  // no LLF information: the drive's SPI code

// The SATA drive as the flows find it: SPI code in EA mode, no system on its
// NAND, edition A.
json Qc1100SataModel(const std::string& serial) {
  json model =
      parts::MakerSataModel("QC1100", "QUENRIX QC1100 SATA", serial, "S1100R10", kSmallSectors);
  model["formatted"] = false;
  model["edition"] = 0;
  return model;
}

json Qc1100SataPort() {
  json controller = parts::MakerAhciController("ahci1", 24);
  json disk = parts::SataDisk({.number = kFlowDisk,
                               .vendor = "",
                               .product = "QUENRIX QC1100 SATA",
                               .revision = "R10",
                               .serial = "QC11S0000001",
                               .sectors = kSmallSectors},
                              Qc1100SataModel("QC11S0000001"));
  disk["partitions"] = json::array();
  controller["disks"].push_back(disk);
  return controller;
}

json Qc1100SataBridge() {
  return parts::UsbHostController("usb0", 4,
                                  json::array({{{"port", 2},
                                                {"vid", "0x152D"},
                                                {"pid", "0x0578"},
                                                {"serial", "USBSATA00002"},
                                                {"product", "USB to ATA/ATAPI Bridge"},
                                                {"bridge", ""},
                                                {"model", Qc1100SataModel("QC11U0000001")},
                                                {"disk",
                                                 {{"number", kFlowDisk},
                                                  {"vendor", "QUENRIX"},
                                                  {"product", "QC1100 SATA 256GB"},
                                                  {"revision", "2.01"},
                                                  {"sectors", kSmallSectors},
                                                  {"partition_style", "raw"}}}}}));
}

}  // namespace

test_support::MachineEdit WithQc1100Sata(const Qc1100SataDrive& drive) {
  return [drive](json& machine) {
    machine["clock"]["scale"] = 100;
    machine["pci"].push_back(drive.usbBridge ? Qc1100SataBridge() : Qc1100SataPort());
  };
}

test_support::MachineEdit WithQc1100Nvme(const Qc1100NvmeDrive& drive) {
  return [drive](json& machine) {
    json model = parts::MakerDriveModel("QC1100", "QRX QC1100 256GB", "QC11A0000000001", "Q1100R10",
                                        kSectors);
    machine["clock"]["scale"] = 100;
    model["formatted"] = drive.formatted;
    model["edition"] = drive.edition;
    if (!drive.spiCode) model["bootsSpiCode"] = false;
    machine["pci"].push_back(FlowController(model, 0x4C21, 0x11001FAB, "QRX QC1100 256GB"));
  };
}

test_support::MachineEdit WithQc1200Nvme(const Qc1200NvmeDrive& drive) {
  return [drive](json& machine) {
    json model = parts::MakerDriveModel("QC1200", "QRX QC1200 512GB", "QC12A0000000001", "C1200R10",
                                        kSectors);
    model["formatted"] = drive.formatted;
    model["dramLess"] = drive.dramLess;
    model["nand"] = {{"channels", 2}, {"cesPerChannel", 2}};
    machine["pci"].push_back(FlowController(model, 0x4C22, 0x12001FAB, "QRX QC1200 512GB"));
  };
}

namespace {

sim::nvme::Controller* ControllerIn(sim::Machine* machine, const std::string& key) {
  auto* model =
      machine == nullptr ? nullptr : dynamic_cast<sim::nvme::NvmeDriveModel*>(machine->Model(key));
  return model == nullptr ? nullptr : &model->GetController();
}

}  // namespace

std::vector<BYTE> DriveMemory(const std::filesystem::path& machineFolder, const std::string& key,
                              DWORD address, DWORD bytes) {
  const auto machine = sim::Machine::Open(machineFolder);
  sim::nvme::Controller* controller = ControllerIn(machine.get(), key);
  std::vector<BYTE> memory(bytes);
  if (controller == nullptr || !controller->ReadMemory(address, memory)) return {};
  return memory;
}

bool SetDriveMemory(const std::filesystem::path& machineFolder, const std::string& key,
                    DWORD address, const std::vector<BYTE>& bytes) {
  const auto machine = sim::Machine::Open(machineFolder);
  sim::nvme::Controller* controller = ControllerIn(machine.get(), key);
  return controller != nullptr && controller->WriteMemory(address, bytes);
}

}  // namespace road_test
