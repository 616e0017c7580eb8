// The firmware update of a QC1100 NVMe drive through the real program, under
// the maker's OFA miniport: the drive runs its full firmware, and the
// package maps its firmware to a folder with a newer image. The image goes
// in 64 KiB pieces and is activated in slot 1. An image that is empty, or
// of 4 GiB and more (whose low 32 bits alone would make a short image), is
// no update: the program reports the failed load, and nothing reaches the
// drive.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "flow_machine.h"
#include "road_fixture.h"

namespace road_test {
namespace {

constexpr char kDriveKey[] = "nvme1";
constexpr char kOldRevision[] = "Q1100R10";
constexpr char kNewRevision[] = "Q1100R11";
// The NAND code the drive's firmware-slot log names, as the program reads it.
constexpr char kNand[] = "R74B";
constexpr char kPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";
constexpr char kStatusLabel[] = "Label 1004: \"";
constexpr char kLoadFailLabel[] = "Label 1004: \"Load fw file fail\"";
constexpr std::uint64_t kPieceBytes = 0x10000;
constexpr std::uint64_t kFourGiB = 0x100000000;

bool WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out.flush());
}

// An image of `length` bytes whose last eight carry the new revision, as
// the drive reads an image's revision; from 4 GiB on a sparse file, zeros
// before those eight.
std::function<bool(const std::filesystem::path&)> Qc1100Package(std::uint64_t length) {
  return [length](const std::filesystem::path& programFolder) {
    if (InstallPackage(programFolder, {.version = kNewRevision}) == 0) return false;
    const std::filesystem::path res = programFolder / "Res";
    if (!WriteBytes(res / "fwversion_mapping.ini", std::string("[FWVERSION_MAPPING]\r\n") +
                                                       kOldRevision + "\\" + kNand + "=" +
                                                       kNewRevision + "\r\n")) {
      return false;
    }
    const bool sparse = length >= kFourGiB;
    std::string bytes(sparse ? 8 : length, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    if (bytes.size() >= 8) bytes.replace(bytes.size() - 8, 8, kNewRevision);
    const std::filesystem::path image = res / kNewRevision / "nvme_bank_dram_pm.ram";
    if (!sparse) return WriteBytes(image, bytes);
    std::error_code ec;
    if (!WriteBytes(image, "")) return false;
    std::filesystem::resize_file(image, length - bytes.size(), ec);
    std::ofstream(image, std::ios::binary | std::ios::app) << bytes;
    return !ec;
  };
}

struct UpdateRow {
  std::string name;
  std::uint64_t imageBytes;
  const char* label;  // what the program shows at the end
  bool sent;          // the image's pieces and its activation reached the drive
  friend void PrintTo(const UpdateRow& row, std::ostream* out) { *out << row.name; }
};

class Qc1100NvmeUpdate : public ::testing::TestWithParam<UpdateRow> {};

TEST_P(Qc1100NvmeUpdate, SendsOnlyAnImageItCouldLoadWhole) {
  const UpdateRow& row = GetParam();
  Road road({.machineTemplate = "foreign-only",
             .edit = WithQc1100Nvme({.formatted = true}),
             .settings = Lazy(),
             .package = Qc1100Package(row.imageBytes)});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());

  road.Mark();
  // The first status text is the update's end, whichever it is; the row
  // says which it must be.
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, kStatusLabel));
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_NE(road.Debug().find(row.label), std::string::npos) << road.Debug();
  const auto commands = road.Nvme(kDriveKey);
  const auto downloads = FirmwareDownloads(commands);
  const auto commits = FirmwareCommits(commands);
  if (!row.sent) {
    EXPECT_TRUE(downloads.empty());
    EXPECT_TRUE(commits.empty());
    EXPECT_EQ(road.Debug().find("New firmware is ready"), std::string::npos) << road.Debug();
    return;
  }
  ASSERT_EQ(downloads.size(), (row.imageBytes + kPieceBytes - 1) / kPieceBytes);
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    EXPECT_EQ(downloads[i].offset, i * kPieceBytes);
    EXPECT_EQ(downloads[i].bytes, std::min(kPieceBytes, row.imageBytes - i * kPieceBytes));
    EXPECT_TRUE(downloads[i].completed);
  }
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].slot, 1u);
  EXPECT_EQ(commits[0].action, 2u);
  EXPECT_TRUE(commits[0].completed);
}

INSTANTIATE_TEST_SUITE_P(Rows, Qc1100NvmeUpdate,
                         ::testing::Values(UpdateRow{"AWholeImage", 0x24000, kPassLabel, true},
                                           UpdateRow{"AnEmptyImage", 0, kLoadFailLabel, false},
                                           UpdateRow{"AnImageOfFourGiBAndMore", kFourGiB + 0x200,
                                                     kLoadFailLabel, false}),
                         RowName());

}  // namespace
}  // namespace road_test
