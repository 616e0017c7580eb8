/*
 * Adds the flow's drive to a simulated machine's description, and reads back what that drive
 * holds. The NVMe edits for the QC1100 and QC1200 share FlowController, which places one raw disk
 * on a controller keyed kFlowNvme on bus 2; the SATA edit puts a QC1100 on AHCI or behind a USB
 * bridge instead. The memory and mark helpers each open the machine afresh from its folder, find
 * the controller by key, and give an empty result or false when the machine, the model or the
 * controller is missing.
 */
#include "flow_machine.h"

#include <algorithm>

#include "platform/text.h"
#include "qc1100_sata_drives.h"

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
// The disk number is shared by the NVMe disk and the SATA form, so every family's drive shows up
// as the same disk.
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
  // Dropping DataDisk's partitions and marking the style raw leaves a disk with no layout on it.
  disk.erase("partitions");
  disk["partition_style"] = "raw";
  controller["disks"].push_back(disk);
  return controller;
}

}  // namespace

test_support::MachineEdit WithQc1100Sata(const Qc1100SataDrive& drive) {
  return [drive](json& machine) {
    // Only the QC1100 edits set the clock scale; the QC1200 edit leaves the machine's clock as it
    // is.
    machine["clock"]["scale"] = 100;
    const test_support::Qc1100SataForm form{
        .serial = drive.usbBridge ? "QC11U0000001" : "QC11S0000001",
        .disk = kFlowDisk,
        .efuseFlashType = drive.efuseFlashType,
        .romCode = drive.romCode,
        .wholeSystem = drive.wholeSystem};
    // The bridge choice also picks the serial: "QC11U…" behind the USB host controller "usb0",
    // "QC11S…" on "ahci1".
    machine["pci"].push_back(
        drive.usbBridge
            ? parts::UsbHostController("usb0", 4,
                                       json::array({test_support::Qc1100SataBehindBridge(2, form)}))
            : test_support::Qc1100SataOnAhci("ahci1", 24, form));
  };
}

test_support::MachineEdit WithQc1100Nvme(const Qc1100NvmeDrive& drive) {
  return [drive](json& machine) {
    json model = parts::MakerDriveModel("QC1100", "QRX QC1100 256GB", "QC11A0000000001", "Q1100R10",
                                        kSectors);
    machine["clock"]["scale"] = 100;
    model["formatted"] = drive.formatted;
    model["edition"] = drive.edition;
    // The key is written only to turn SPI boot off, so the model's own default stands otherwise.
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

// Null when there is no machine, no model under the key, or a model that is not an NVMe drive
// model, as for a SATA drive.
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
  // A failed read gives an empty vector rather than partial bytes; a request for zero bytes also
  // gives an empty vector on success.
  if (controller == nullptr || !controller->ReadMemory(address, memory)) return {};
  return memory;
}

bool SetDriveMemory(const std::filesystem::path& machineFolder, const std::string& key,
                    DWORD address, const std::vector<BYTE>& bytes) {
  const auto machine = sim::Machine::Open(machineFolder);
  sim::nvme::Controller* controller = ControllerIn(machine.get(), key);
  return controller != nullptr && controller->WriteMemory(address, bytes);
}

// The mark is the model, the serial and the instance id, joined by tabs; it is empty when the
// controller or its model object is missing.
std::string DriveMarkText(const std::filesystem::path& machineFolder, const std::string& key) {
  const auto machine = sim::Machine::Open(machineFolder);
  const sim::ControllerInfo* controller =
      machine == nullptr ? nullptr : machine->GetTopology().FindController(key);
  if (controller == nullptr || !controller->model.is_object()) return {};
  // The identify fields as the program trims them: blanks, and the NULs of
  // a field a factory left empty.
  const auto trimmed = [](std::string text) {
    // For example, "  QRX\0\0 " trims to "QRX": blanks and NULs go from both ends, but not from
    // inside the text.
    const auto blank = [](char c) { return c == ' ' || c == '\0'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    return std::string(first, text.end());
  };
  // The instance id is converted from wide text to UTF-8 so the mark compares with the program's
  // registry text.
  return trimmed(controller->model.value("model", "")) + "\t" +
         trimmed(controller->model.value("serial", "")) + "\t" +
         platform::ToUtf8(controller->instanceId);
}

}  // namespace road_test
