// Firmware download in 512-byte blocks through the SATA library, ended by
// the call with no blocks, and the image running after the power cycle; the
// QC1200 drive's check of its image's "TCRC" trailer at that end.
#include <algorithm>
#include <string>

#include "QrxAtad.h"
#include "sata_machine.h"
#include "sim/machine.h"
#include "update_images.h"

namespace sata_test {
namespace {

using nlohmann::json;

std::string RevisionOf(int slot) {
  BYTE identify[512] = {};
  if (QaIdentify(512, identify, slot) != 1) return {};
  std::string text;
  for (int i = 23; i < 27; ++i) {
    text += static_cast<char>(identify[i * 2 + 1]);
    text += static_cast<char>(identify[i * 2]);
  }
  return text;
}

TEST_F(SataTest, DownloadInBlocksEndsWithTheEmptyCallAndRunsAfterThePowerCycle) {
  // The QC1300 takes an image with the "TCRC" trailer and its version text
  // inside the firmware at 0x31FC0.
  const std::vector<BYTE> image = test_images::TcrcImage("S1300R20", 0x34000, 0x31FC0);
  ASSERT_EQ(QaOpenByInst(2, DiskInst(kQc1300Disk)), 1);
  Mark();
  constexpr DWORD kPieceBlocks = 128;
  const DWORD blocks = static_cast<DWORD>(image.size() / 512);
  auto send = [&](const std::vector<BYTE>& bytes) {
    for (DWORD at = 0; at < blocks; at += kPieceBlocks) {
      const DWORD piece = std::min(kPieceBlocks, blocks - at);
      ASSERT_EQ(QaFwDownload(3, at, piece, bytes.data() + at * 512, 2), 1) << at;
    }
  };
  send(image);
  ASSERT_EQ(QaFwDownload(3, blocks, 0, nullptr, 2), 1);
  ASSERT_EQ(QaFwActivate(2), 1);

  // DOWNLOAD MICROCODE mode 3: block count in COUNT 7:0 and LBA 7:0, the
  // offset in LBA 23:8; the end has no blocks.
  const auto requests = AtaRequests(kQc1300Disk);
  ASSERT_EQ(requests.size(), 6u);
  const json expected[] = {
      {{"features", 3}, {"count", 128}, {"lba", 0}},
      {{"features", 3}, {"count", 128}, {"lba", 128 << 8}},
      {{"features", 3}, {"count", 128}, {"lba", 256 << 8}},
      {{"features", 3}, {"count", 32}, {"lba", 384 << 8}},
      {{"features", 3}, {"count", 0}, {"lba", 416 << 8}},
      {{"features", 0x0F}, {"count", 0}, {"lba", 0}},
  };
  for (std::size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i]["ata_command"], 0x92);
    EXPECT_EQ(requests[i]["features"], expected[i]["features"]);
    EXPECT_EQ(requests[i]["count"], expected[i]["count"]);
    EXPECT_EQ(requests[i]["lba"], expected[i]["lba"]);
    EXPECT_EQ(requests[i]["scsi_status"], 0);
  }
  const auto calls = Calls("QaFwDownload");
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[1]["arguments"], json::parse(R"([3, 128, 128, {"bytes": 65536}, 2])"));
  EXPECT_EQ(calls[4]["arguments"], json::parse(R"([3, 416, 0, null, 2])"));

  EXPECT_EQ(RevisionOf(2), "S1300R10");  // the old image runs until the power cycle
  sim::Machine::Current().PowerCycle();
  ASSERT_EQ(QaOpenByInst(2, DiskInst(kQc1300Disk)), 1);
  EXPECT_EQ(RevisionOf(2), "S1300R20");

  // The factory image again, for the other tests.
  send(test_images::TcrcImage("S1300R10", 0x34000, 0x31FC0));
  ASSERT_EQ(QaFwDownload(3, blocks, 0, nullptr, 2), 1);
  sim::Machine::Current().PowerCycle();
  ASSERT_EQ(QaOpenByInst(2, DiskInst(kQc1300Disk)), 1);
  EXPECT_EQ(RevisionOf(2), "S1300R10");
}

// The QC1200 SATA drive takes its NVMe sibling's image: the version inside
// the firmware (at 0xFFFC0 on a drive with DRAM), the "TCRC" trailer at the
// end. The call with no blocks checks the trailer over what came.
struct Qc1200Image {
  const char* name;
  std::vector<BYTE> image;
  DWORD sentBlocks;  // what the host sends of it
  bool taken;
};

TEST_F(SataTest, TheQc1200DriveTakesOnlyAnImageWhoseTrailerHolds) {
  constexpr std::size_t kBytes = 0x104000;
  constexpr DWORD kBlocks = kBytes / 512;
  std::vector<BYTE> flipped = test_images::TcrcImage("S1200R30", kBytes, 0xFFFC0);
  flipped[0x80000] ^= 0x01;
  const Qc1200Image images[] = {
      {"sound", test_images::TcrcImage("S1200R20", kBytes, 0xFFFC0), kBlocks, true},
      {"a byte changed", flipped, kBlocks, false},
      {"last piece missing", test_images::TcrcImage("S1200R30", kBytes, 0xFFFC0), kBlocks - 128,
       false},
      {"revision trailer only", FirmwareImage("S1200R30", kBytes), kBlocks, false},
  };
  constexpr DWORD kPieceBlocks = 128;
  for (const Qc1200Image& each : images) {
    SCOPED_TRACE(each.name);
    ASSERT_EQ(QaOpenByInst(1, DiskInst(kQc1200Disk)), 1);
    const std::string before = RevisionOf(1);
    for (DWORD at = 0; at < each.sentBlocks; at += kPieceBlocks) {
      const DWORD blocks = std::min(kPieceBlocks, each.sentBlocks - at);
      ASSERT_EQ(QaFwDownload(3, at, blocks, each.image.data() + at * 512, 1), 1) << at;
    }
    Mark();
    EXPECT_EQ(QaFwDownload(3, each.sentBlocks, 0, nullptr, 1), each.taken ? 1 : 0);
    const auto requests = AtaRequests(kQc1200Disk);
    ASSERT_EQ(requests.size(), 1u);
    // A refused image ends in ABORT, its ATA status and error in the sense.
    EXPECT_EQ(requests[0]["scsi_status"], each.taken ? 0 : 2);
    sim::Machine::Current().PowerCycle();
    ASSERT_EQ(QaOpenByInst(1, DiskInst(kQc1200Disk)), 1);
    EXPECT_EQ(RevisionOf(1), each.taken ? "S1200R20" : before);
  }
  // The factory firmware again, for the other tests.
  const std::vector<BYTE> factory = test_images::TcrcImage("S1200R10", kBytes, 0xFFFC0);
  for (DWORD at = 0; at < kBlocks; at += kPieceBlocks) {
    const DWORD blocks = std::min(kPieceBlocks, kBlocks - at);
    ASSERT_EQ(QaFwDownload(3, at, blocks, factory.data() + at * 512, 1), 1);
  }
  ASSERT_EQ(QaFwDownload(3, kBlocks, 0, nullptr, 1), 1);
  sim::Machine::Current().PowerCycle();
  ASSERT_EQ(QaOpenByInst(1, DiskInst(kQc1200Disk)), 1);
  EXPECT_EQ(RevisionOf(1), "S1200R10");
}

TEST_F(SataTest, DownloadCallsTheRegistersCannotCarryAreRefusedUnsent) {
  ASSERT_EQ(QaOpenByInst(2, DiskInst(kQc1300Disk)), 1);
  const std::vector<BYTE> piece(512, 0xAB);
  Mark();
  struct Case {
    const char* what;
    int mode;
    DWORD offset;
    DWORD length;
    const BYTE* data;
  } cases[] = {
      {"mode other than 3", 7, 0, 1, piece.data()},
      {"offset beyond 16 bits", 3, 0x10000, 1, piece.data()},
      {"length beyond 16 bits", 3, 0, 0x10000, piece.data()},
      {"no blocks but data", 3, 4, 0, piece.data()},
      {"blocks without data", 3, 4, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(QaFwDownload(c.mode, c.offset, c.length, c.data, 2), 0);
  }
  EXPECT_TRUE(AtaRequests(kQc1300Disk).empty());
  EXPECT_EQ(Calls("QaFwDownload").size(), std::size(cases));
}

}  // namespace
}  // namespace sata_test
