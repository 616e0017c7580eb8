// The QC1200 SATA update through the SATA library to the drive on its AHCI
// port: the image without system block in 64 KiB pieces, the download of no
// bytes at the image's end that completes it, the result it posts (no
// progress, no retry, no device state), the version the drive runs after the
// power cycle; the images it refuses before any download, and the faults of
// each command.
#include "road_fixture.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr DWORD kUnit = 512;
constexpr DWORD kPieceBlocks = 0x10000 / kUnit;
constexpr DWORD kTail = 0x4000;  // the tables and the trailer after the firmware
// The smallest firmware that carries its version where the drive (with
// DRAM) reads it, in whole 512-byte units.
constexpr DWORD kFirmwareBytes = 0x100000;
constexpr const char* kNewRevision = "S12NEW01";
// The version of the packages the rows' drive never takes.
constexpr const char* kRefusedRevision = "S12ROW01";

// One DOWNLOAD MICROCODE the drive received: mode, blocks, offset in blocks.
struct Download {
  int mode;
  DWORD blocks;
  DWORD offset;
  bool ok;
  bool operator==(const Download&) const = default;
};

void PrintTo(const Download& d, std::ostream* out) {
  *out << "{mode " << d.mode << ", " << d.blocks << " blocks at " << d.offset
       << (d.ok ? ", good}" : ", refused}");
}

// The pieces of an image of `imageBytes` and its end call, all answered good
// but for the last `refused` of them.
std::vector<Download> Plan(DWORD imageBytes, std::size_t sent, bool withEnd, bool lastRefused) {
  const DWORD blocks = imageBytes / kUnit;
  std::vector<Download> plan;
  for (DWORD at = 0; at < blocks && plan.size() < sent; at += kPieceBlocks)
    plan.push_back({3, std::min(kPieceBlocks, blocks - at), at, true});
  if (withEnd) plan.push_back({3, 0, blocks, true});
  if (lastRefused && !plan.empty()) plan.back().ok = false;
  return plan;
}

class SataUpdate : public RoadTest {
 protected:
  // The drive's DOWNLOAD MICROCODE commands since the job started.
  std::vector<Download> Downloads() const {
    std::vector<Download> downloads;
    for (const json& record : RouteRecords()) {
      const json decoded = record.value("decoded", json());
      if (!decoded.is_object() || decoded.value("route", "") != "ata" ||
          decoded.value("ata_command", 0) != 0x92)
        continue;
      const DWORD count = decoded.value("count", 0u);
      const ULONGLONG lba = decoded.value("lba", 0ull);
      downloads.push_back({decoded.value("features", 0) & 0xFF,
                           (count & 0xFF) | static_cast<DWORD>(lba & 0xFF) << 8,
                           static_cast<DWORD>(lba >> 8 & 0xFFFF),
                           decoded.value("scsi_status", -1) == 0});
    }
    return downloads;
  }
  // Whether a logged line starts with `start`.
  static bool LoggedFrom(const std::string& start) {
    for (const std::string& line : Lines()) {
      if (line.rfind(start, 0) == 0) return true;
    }
    return false;
  }
  // The results the job posts. Of progress only the update step's start
  // (0 %), no percent of the download's own; no device state.
  std::vector<std::string> Posts() {
    const std::vector<engine_test::Posted> posts = TakePosts();
    int progress = 0;
    for (const engine_test::Posted& post : posts) {
      if (post.message == WM_UPDATE_PROGRESS) {
        ++progress;
        EXPECT_EQ(post.wParam, 0u);
      }
      EXPECT_NE(post.message, WM_SET_DEVICE_STATE);
      EXPECT_NE(post.message, WM_UPDATE_SPI_RESULT);
    }
    EXPECT_LE(progress, 1);
    return ResultPosts(posts);
  }
};

TEST_F(SataUpdate, SendsThePiecesAndTheEndCallAndTheDriveRunsTheNewVersionAfterThePowerCycle) {
  Bind(SataRoute());
  ASSERT_NE(std::string(Drive().m_szFwRevision), kNewRevision);
  WritePackage(kNewRevision, kFirmwareBytes);
  NandFlashConfig::SblkImage[0] = 0x5B;  // not in the SATA image

  ASSERT_EQ(RunJob(), 1) << platform::ToUtf8(Operation().m_szMessage);

  const DWORD imageBytes = kFirmwareBytes + kTail;
  EXPECT_EQ(Operation().m_nFwSize, imageBytes);
  EXPECT_EQ(Operation().m_fwBuffer[kFirmwareBytes + 0x2000], 0);
  // 16 pieces of 128 blocks, one of 32, then no blocks at block 2080.
  const std::vector<Download> downloads = Downloads();
  EXPECT_EQ(downloads, Plan(imageBytes, 17, true, false));
  ASSERT_EQ(downloads.size(), 18u);
  EXPECT_EQ(downloads[16].blocks, 32u);
  EXPECT_EQ(downloads.back(), (Download{3, 0, 2080, true}));
  EXPECT_EQ(Posts(), std::vector<std::string>{"fw 0 -"});
  EXPECT_TRUE(
      LoggedFrom("MPTestOperationQC1200Sata::UpdateFirmware -> [DUT 0] dataToTx: 16384, "
                 "dataAlreadyTx: 1048576, pBuffer + dataAlreadyTx: "));
  EXPECT_TRUE(
      Logged("MPTestOperationQC1200Sata::UpdateFirmware -> [DUT 0] dataAlreadyTx: "
             "1064960, bResult: 1....\n"));
  // The drive keeps running the old firmware until the power cycle.
  EXPECT_EQ(RevisionAfterPowerCycle(), kNewRevision);
}

// What the job makes of a package or a drive, one row each.
struct SataRow {
  const char* name;
  DWORD firmwareBytes;
  std::vector<json> faults;
  std::vector<std::string> posts;
  std::vector<Download> downloads;
  const char* logged;  // a line (or its start) the job logs
  bool removeSeed = false;
};

class SataRows : public SataUpdate, public ::testing::WithParamInterface<SataRow> {};

TEST_P(SataRows, EachFailureGivesItsTextAndLeavesTheOldFirmware) {
  const SataRow& row = GetParam();
  Bind(SataRoute());
  const std::string oldRevision = Drive().m_szFwRevision;
  WritePackage(kRefusedRevision, row.firmwareBytes);
  if (row.removeSeed) std::filesystem::remove(Folder() / "pkg" / "seed_table.bin");
  for (const json& fault : row.faults) AddFault(fault);

  EXPECT_EQ(RunJob(), 0);

  EXPECT_EQ(Posts(), row.posts);
  EXPECT_EQ(Downloads(), row.downloads);
  EXPECT_TRUE(LoggedFrom(row.logged)) << row.logged;
  ClearFaults();
  EXPECT_EQ(RevisionAfterPowerCycle(), oldRevision);
}

// The drive cannot be opened for the download (its open is the update's
// second: the job's mode check opened it first): text 32, no command.
TEST_F(SataUpdate, ADriveThatCannotBeOpenedGetsNoDownload) {
  Bind(SataRoute());
  WritePackage(kRefusedRevision, kFirmwareBytes);
  ASSERT_EQ(Operation().LoadFwBinaryForUpdate(), 1);
  AddFault({{"kind", "open_fail"}, {"error", 5}});
  MarkTrace();

  EXPECT_EQ(Operation().UpdateFirmware(), 0);

  EXPECT_EQ(Posts(), std::vector<std::string>{"fw 0 Device operation fail"});
  EXPECT_TRUE(Downloads().empty());
}

json Status(int opcode, int nth) {
  return {{"kind", "nvme_status"},
          {"nvme_opcode", opcode},
          {"queue", "admin"},
          {"sct", 0},
          {"sc", 6},
          {"nth", nth}};
}

const std::vector<std::string> kLoadFail{"fw 0 Load fw file fail"};
const std::vector<std::string> kOperationFail{"fw 0 Device operation fail"};
const std::vector<std::string> kActivateFail{"fw 0 Active the new firmware fail"};

const SataRow kRows[] = {
    // Refused before any download: a SATA unit would drop the image's tail
    // with its trailer; the NVMe loader's refusals hold as well.
    {"FirmwareInDwordsButNotInUnits",
     kFirmwareBytes + 4,
     {},
     kLoadFail,
     {},
     "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> Firmware not a whole number of "
     "512-byte units: T:\\pkg\\bank_imem.ram (1048580 bytes)"},
    {"ImageBeyondTheBuffer",
     0x200000 - kTail + kUnit,
     {},
     kLoadFail,
     {},
     "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> Image beyond the buffer: "},
    {"TableMissing",
     kFirmwareBytes,
     {},
     kLoadFail,
     {},
     "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> Get file len for "
     "T:\\pkg\\seed_table.bin fail\n",
     true},
    // The drive's commands.
    {"FirstPieceFails",
     kFirmwareBytes,
     {Status(0x11, 1)},
     kOperationFail,
     Plan(kFirmwareBytes + kTail, 1, false, true),
     "MPTestOperationQC1200Sata::LoadFwBinaryForUpdate -> [DUT 0] Get fw crc: 0x"},
    // A failed second piece sends no end call.
    {"SecondPieceFails",
     kFirmwareBytes,
     {Status(0x11, 2)},
     kOperationFail,
     Plan(kFirmwareBytes + kTail, 2, false, true),
     "MPTestOperationQC1200Sata::UpdateFirmware -> [DUT 0] dataToTx: 65536, dataAlreadyTx: 0, "},
    {"EndCallFails",
     kFirmwareBytes,
     {Status(0x10, 1)},
     kActivateFail,
     Plan(kFirmwareBytes + kTail, 17, true, true),
     "MPTestOperationQC1200Sata::UpdateFirmware -> [DUT 0] dataAlreadyTx: 1064960, "
     "bResult: 0....\n"},
    // An image of exactly 0x20000 bytes: two pieces and the end call, which
    // the drive refuses - its version would lie beyond the image.
    {"ImageWithoutTheVersionIsRefusedByTheDrive",
     0x20000 - kTail,
     {},
     kActivateFail,
     Plan(0x20000, 2, true, true),
     "MPTestOperationQC1200Sata::UpdateFirmware -> [DUT 0] dataAlreadyTx: 131072, "
     "bResult: 0....\n"},
};

INSTANTIATE_TEST_SUITE_P(Sata, SataRows, ::testing::ValuesIn(kRows),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace road_test
