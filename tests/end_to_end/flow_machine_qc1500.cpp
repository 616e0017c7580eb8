#include "flow_machine_qc1500.h"

#include <fstream>

#include "nand_chips.h"
#include "otp_registers.h"
#include "sim/machine.h"
#include "sim/nvme/nvme_drive_model.h"

namespace road_test {
namespace {

using nlohmann::json;
using test_support::Chip;

constexpr DWORD kLineVersionAt = 0x37FC0;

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
    // The part R74B, or a member of its vendor family the line does not know.
    model["sblkFlashVendor"] = drive.unnamedPart ? "0x4FFF" : "0x4010";
    model["nand"] = {{"channels", 4},
                     {"cesPerChannel", 4},
                     {"chips", {Chip(0, 0), Chip(1, 0), Chip(2, 0), Chip(3, 0), Chip(0, 1)}}};
    // Neither does its firmware-slot log page then name the part.
    if (drive.unnamedPart) model["nand"]["type"] = "";
    machine["clock"]["scale"] = 100;
  };
}

test_support::MachineEdit AnotherQc1500InRomCode() {
  return [](json& machine) {
    json& pci = machine["pci"];
    for (auto it = pci.begin(); it != pci.end(); ++it) {
      if (it->value("key", "") != kFlowNvme) continue;
      json other = *it;
      pci.erase(it);
      other["key"] = kOtherQc1500;
      other["bus"] = other.value("bus", 2) + 1;
      json& model = other["model"];
      model["serial"] = kOtherQc1500Serial;
      model["bootsSpiCode"] = false;
      model["formatted"] = false;
      other["disks"][0]["number"] = 2;
      other["disks"][0]["serial"] = "QC15_B000_0000_0002.";
      pci.push_back(other);
      return;
    }
  };
}

LlfPackage Qc1500LinePackage(bool qc1700, std::vector<std::string> testParameters) {
  LlfPackage package{qc1700 ? "QC1700.bin" : "QC1500.bin",
                     "bank_imem.ram",
                     kLineVersionAt,
                     "C1500R10",
                     std::move(testParameters),
                     true};
  // The line picks a configuration by the system block of a drive running
  // its firmware: its last LBA (the 256 GB class's) and its eight mapping
  // words, the bank of each position of CEs 0-3 (channel 0 CE 0 and 1,
  // channels 1-3 CE 0).
  package.fwSection = {
      "0x790_4_FC_DIE_MAPPING_CE0=0xFFFF0400", "0x794_4_FC_DIE_MAPPING_CE1=0xFFFFFFFF",
      "0x798_4_FC_DIE_MAPPING_CE2=0xFFFFFF01", "0x79c_4_FC_DIE_MAPPING_CE3=0xFFFFFFFF",
      "0x7a0_4_FC_DIE_MAPPING_CE4=0xFFFFFF02", "0x7a4_4_FC_DIE_MAPPING_CE5=0xFFFFFFFF",
      "0x7a8_4_FC_DIE_MAPPING_CE6=0xFFFFFF03", "0x7ac_4_FC_DIE_MAPPING_CE7=0xFFFFFFFF"};
  // The system block's part R74B names the folder B47R (the drive keeps the
  // text reversed).
  package.nand = "B47R";
  return package;
}

LlfPackage PaddedPartPackage(bool qc1700) {
  return Qc1500LinePackage(
      qc1700, {"DL_MODE=0", "PROGRAM_EFUSE=1", "FLASH_TYPE=0x00018A25", "LLF_ALL_WAIT_TIME=10",
               "[FW_SECTION]", "0x010_4_SYS_BANKMAPPING=0x12345676"});
}

test_support::MachineEdit PaddedPartDrive(const std::optional<std::string>& serial, bool qc1700) {
  return [serial, qc1700](json& machine) {
    WithQc1500Line({.qc1700 = qc1700, .formatted = true, .unnamedPart = true})(machine);
    if (serial) machine["pci"].back()["model"]["serial"] = *serial;
  };
}

bool TellThePartBySupportList(const std::filesystem::path& programFolder,
                              const std::string& deviceVersion, const std::string& nand) {
  const std::filesystem::path version = LlfFirmwareFolder(programFolder, nand).parent_path();
  const auto write = [](const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) file << line << "\r\n";
    return static_cast<bool>(file.flush());
  };
  // The drive reads 2c c3 08 32 ea 30 00 00 on each of its CEs.
  return write(programFolder / "Res" / "fwversion_mapping.ini",
               {"[FWVERSION_MAPPING]", deviceVersion + "\\=" + version.filename().string()}) &&
         write(version / "nand_support_list.ini",
               {"[VendorList]", "Micron", "[PropertyName]", "NandID", "MID", "Note", "VDD1V8",
                "[Micron]", "SHIFTED=c3,08,32,ea;MICRON;" + nand + ";1;"});
}

std::vector<BYTE> DriveOtp(const std::filesystem::path& machineFolder, const std::string& key) {
  const auto machine = sim::Machine::Open(machineFolder);
  auto* model =
      machine == nullptr ? nullptr : dynamic_cast<sim::nvme::NvmeDriveModel*>(machine->Model(key));
  if (model == nullptr) return {};
  return test_support::ReadOtpThroughRegisters(model->GetController());
}

}  // namespace road_test
