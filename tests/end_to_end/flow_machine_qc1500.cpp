#include "flow_machine_qc1500.h"

#include "otp_registers.h"
#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr DWORD kLineVersionAt = 0x37FC0;

json Chip(int channel, int ce) { return {{"channel", channel}, {"ce", ce}}; }

// Makes `controller` (a QC1200 NVMe controller) the line's chip.
void MakeLineChip(json& controller, bool qc1700) {
  controller["device_id"] = qc1700 ? "0x4C31" : "0x4C25";
  json& model = controller["model"];
  model["family"] = qc1700 ? "QC1700" : "QC1500";
  model["dramLess"] = true;
}

}  // namespace

test_support::MachineEdit Qc1500LineOnTheRoad(bool qc1700) {
  return [qc1700](json& machine) {
    for (json& controller : machine["pci"]) {
      if (controller.value("key", "") == "nvme1") MakeLineChip(controller, qc1700);
    }
  };
}

test_support::MachineEdit WithQc1500Line(const Qc1500LineDrive& drive) {
  return [drive](json& machine) {
    // The flow's controller and disk as the QC1200 flows have them, made the
    // line's chip.
    WithQc1200Nvme({.dramLess = true, .formatted = drive.formatted})(machine);
    json& controller = machine["pci"].back();
    MakeLineChip(controller, drive.qc1700);
    json& model = controller["model"];
    model["firmwareRevision"] = "C1500R10";
    model["sblkFlashVendor"] = "0x4013";
    model["nand"] = {{"channels", 4},
                     {"cesPerChannel", 4},
                     {"chips", {Chip(0, 0), Chip(1, 0), Chip(2, 0), Chip(3, 0), Chip(0, 1)}}};
    machine["clock"]["scale"] = 100;
  };
}

LlfPackage Qc1500LinePackage(bool qc1700, std::vector<std::string> testParameters) {
  return {qc1700 ? "QC1700.bin" : "QC1500.bin",
          "bank_imem.ram",
          kLineVersionAt,
          "C1500R10",
          std::move(testParameters),
          true};
}

std::vector<BYTE> DriveOtp(const std::filesystem::path& machineFolder, const std::string& key) {
  const auto machine = sim::Machine::Open(machineFolder);
  auto* model =
      machine == nullptr ? nullptr : dynamic_cast<sim::nvme::NvmeDriveModel*>(machine->Model(key));
  if (model == nullptr) return {};
  return test_support::ReadOtpThroughRegisters(model->GetController());
}

}  // namespace road_test
