// The firmware update of an edition-A QC1300 drive through the real program:
// the drive runs its full firmware on a port of an AHCI controller, and the
// package maps its firmware to a folder whose firmware is a newer one. The
// program sends the image in 64 KiB pieces and ends the download with the
// call that carries no data; no activate follows, and the drive runs the new
// version after the machine's power cycle. An image whose version does not
// match the drive's reaches no drive.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "road_fixture.h"
#include "sata_flow_support.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr char kDriveKey[] = "ahci1.disk0";
constexpr char kProduct[] = "QUENRIX QC1300 256GB";
constexpr char kSerial[] = "QC13U0000001";
constexpr char kOldRevision[] = "S1300R10";
constexpr char kNewRevision[] = "S1300R11";
// The NAND part the drive's system block names (vendor word 0x2003), as the
// program names its package folder.
constexpr char kNandFolder[] = "L06B";
constexpr ULONGLONG kSectors = 500118192;  // 256 GB: the drive runs its full firmware
// The firmware file: its version at 0x31FC0, the image 0x4000 bytes longer.
constexpr std::uint64_t kFirmwareBytes = 0x32000;
constexpr std::uint64_t kVersionAt = 0x31FC0;
constexpr std::uint64_t kImageBytes = kFirmwareBytes + 0x4000;
constexpr std::uint64_t kPieceBytes = 0x10000;
constexpr std::uint64_t kUnit = 512;
constexpr unsigned kDownloadMicrocode = 0x92;

// The QC1300 of edition A with its system block (two channels of two
// chip enables), as the factory left it after its LLF.
test_support::MachineEdit WithUpdatableQc1300() {
  return [](json& machine) {
    machine["clock"]["scale"] = 100;
    json model = MakerSataModel({.family = "QC1300",
                                 .product = kProduct,
                                 .revision = kOldRevision,
                                 .serial = kSerial,
                                 .sectors = kSectors,
                                 .edition = 0,
                                 .formatted = true,
                                 .norLocked = false,
                                 .chips = {{0, 0}, {1, 0}}});
    model["systemBlock"] = {{"channels", 2},      {"ces", 2},           {"planes", 4},
                            {"mpBlockEnd", 1000}, {"capacity", 240000}, {"vendorWord", "0x2003"},
                            {"remapStart", 950},  {"slcStart", 10},     {"slcEnd", 13}};
    json controller = parts::MakerAhciController("ahci1", 24);
    controller["disks"].push_back(parts::SataDisk({.number = 1,
                                                   .vendor = "",
                                                   .product = kProduct,
                                                   .revision = kOldRevision,
                                                   .serial = kSerial,
                                                   .sectors = kSectors},
                                                  model));
    machine["pci"].push_back(controller);
  };
}

bool WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

// The package: the drive's firmware mapped to the new version's folder,
// whose firmware file carries `fileVersion` at 0x31FC0.
std::function<bool(const std::filesystem::path&)> Qc1300Package(const std::string& fileVersion) {
  return [fileVersion](const std::filesystem::path& programFolder) {
    if (InstallPackage(
            programFolder,
            {.version = kNewRevision, .nandType = kNandFolder, .nandFolder = kNandFolder}) == 0)
      return false;
    const std::filesystem::path res = programFolder / "Res";
    std::string firmware(kFirmwareBytes, '\0');
    for (std::uint64_t i = 0; i < kFirmwareBytes; ++i) firmware[i] = static_cast<char>(i * 11 + 3);
    firmware.replace(kVersionAt, fileVersion.size(), fileVersion);
    return WriteBytes(res / "fwversion_mapping.ini", std::string("[FWVERSION_MAPPING]\r\n") +
                                                         kOldRevision + "\\" + kNandFolder + "=" +
                                                         kNewRevision + "\r\n") &&
           WriteBytes(res / kNewRevision / kNandFolder / "bank_imem.ram", firmware);
  };
}

// One DOWNLOAD MICROCODE the drive took: offset and length in bytes.
struct Download {
  std::uint64_t offset;
  std::uint64_t bytes;
  bool ok;
  bool operator==(const Download&) const = default;
  friend void PrintTo(const Download& d, std::ostream* out) {
    *out << "{" << d.bytes << " bytes at " << d.offset << (d.ok ? "}" : ", refused}");
  }
};

// The drive's DOWNLOAD MICROCODE commands among `records`: the block count
// in COUNT 7:0 and LBA 7:0, the offset in blocks in LBA 23:8.
std::vector<Download> Downloads(const std::vector<json>& records) {
  std::vector<Download> downloads;
  for (const json& record : records) {
    if (record.value("type", "") != "io" || record.value("device", "") != kDriveKey) continue;
    const json decoded = record.value("decoded", json());
    if (!decoded.is_object() || decoded.value("ata_command", 0u) != kDownloadMicrocode) continue;
    const std::uint64_t count = decoded.value("count", 0u);
    const std::uint64_t lba = decoded.value("lba", std::uint64_t{0});
    downloads.push_back({(lba >> 8 & 0xFFFF) * kUnit, ((count & 0xFF) | (lba & 0xFF) << 8) * kUnit,
                         decoded.value("scsi_status", -1) == 0});
  }
  return downloads;
}

// The pieces of the image, then the call without data at its end.
std::vector<Download> PiecesThenEndCall() {
  std::vector<Download> plan;
  for (std::uint64_t at = 0; at < kImageBytes; at += kPieceBytes)
    plan.push_back({at, std::min(kPieceBytes, kImageBytes - at), true});
  plan.push_back({kImageBytes, 0, true});
  return plan;
}

TEST(Qc1300Update, SendsThePiecesAndTheEndCallAndTheDriveRunsTheNewVersionAfterThePowerCycle) {
  Road road({.machineTemplate = "foreign-only",
             .edit = WithUpdatableQc1300(),
             .settings = Lazy(),
             .package = Qc1300Package(kNewRevision)});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());

  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, kSataPassLabel));
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_EQ(Downloads(road.Records()), PiecesThenEndCall()) << road.Debug();
  // No activate: the drive keeps the image for its next power-on. The
  // line's update keeps no state and asks for no power-off.
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);

  // After the power cycle the drive reports the new version, which the
  // package maps to no folder: the drive is up to date and gets nothing.
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  constexpr char kUpToDate[] = "Label 1004: \"FW on device is already up to date!\"";
  const ProgramEnd again = RunProgramUntil(machine, DebugGains(machine, kUpToDate));
  ASSERT_TRUE(again.reached) << road.Debug();
  EXPECT_NE(road.Debug().find("CTestThread::OnSelectDevice -> Get fw version: s1300r11\n"),
            std::string::npos)
      << road.Debug();
  EXPECT_TRUE(Downloads(road.Records()).empty());
}

// The folder's firmware is of another line: the version check refuses it
// before any download, and the drive keeps its firmware.
TEST(Qc1300Update, AnImageOfAnotherVersionReachesNoDrive) {
  Road road({.machineTemplate = "foreign-only",
             .edit = WithUpdatableQc1300(),
             .settings = Lazy(),
             .package = Qc1300Package("XYZ99999")});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());

  road.Mark();
  const ProgramEnd run = RunProgramUntil(
      machine, DebugGains(machine, "Label 1004: \"Firmware file invalid for this device\""));
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_TRUE(Downloads(road.Records()).empty());
  EXPECT_NE(road.Debug().find("MPTestOperationQC1300Sata::CheckFwVerForUpdate -> Firmware file is "
                              "invalid for the selected device\n"),
            std::string::npos)
      << road.Debug();
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  ASSERT_TRUE(RunProgramUntil(machine, DebugGains(machine,
                                                  "CTestThread::OnSelectDevice -> Get fw version: "
                                                  "s1300r10\n"))
                  .reached)
      << road.Debug();
}

}  // namespace
}  // namespace road_test
