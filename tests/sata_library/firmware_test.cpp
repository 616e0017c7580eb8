// Firmware download in 512-byte blocks through the SATA library, ended by
// the call with no blocks, and the image running after the power cycle.
#include <string>

#include "QrxAtad.h"
#include "sata_machine.h"
#include "sim/machine.h"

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
  const std::vector<BYTE> image = FirmwareImage("S1200R20", 96 * 1024);
  ASSERT_EQ(QaOpenByInst(1, DiskInst(kQc1200Disk)), 1);
  Mark();
  constexpr DWORD kPieceBlocks = 64;
  const DWORD blocks = static_cast<DWORD>(image.size() / 512);
  for (DWORD at = 0; at < blocks; at += kPieceBlocks)
    ASSERT_EQ(QaFwDownload(3, at, kPieceBlocks, image.data() + at * 512, 1), 1) << at;
  ASSERT_EQ(QaFwDownload(3, blocks, 0, nullptr, 1), 1);
  ASSERT_EQ(QaFwActivate(1), 1);

  // DOWNLOAD MICROCODE mode 3: block count in COUNT 7:0 and LBA 7:0, the
  // offset in LBA 23:8; the end has no blocks.
  const auto requests = AtaRequests(kQc1200Disk);
  ASSERT_EQ(requests.size(), 5u);
  const json expected[] = {
      {{"features", 3}, {"count", 64}, {"lba", 0}},
      {{"features", 3}, {"count", 64}, {"lba", 64 << 8}},
      {{"features", 3}, {"count", 64}, {"lba", 128 << 8}},
      {{"features", 3}, {"count", 0}, {"lba", 192 << 8}},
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
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1]["arguments"], json::parse(R"([3, 64, 64, {"bytes": 32768}, 1])"));
  EXPECT_EQ(calls[3]["arguments"], json::parse(R"([3, 192, 0, null, 1])"));

  EXPECT_EQ(RevisionOf(1), "S1200R10");  // the old image runs until the power cycle
  sim::Machine::Current().PowerCycle();
  ASSERT_EQ(QaOpenByInst(1, DiskInst(kQc1200Disk)), 1);
  EXPECT_EQ(RevisionOf(1), "S1200R20");

  // The factory image again, in one piece, for the other tests.
  const std::vector<BYTE> factory = FirmwareImage("S1200R10", 64 * 512);
  ASSERT_EQ(QaFwDownload(3, 0, 64, factory.data(), 1), 1);
  ASSERT_EQ(QaFwDownload(3, 64, 0, nullptr, 1), 1);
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
