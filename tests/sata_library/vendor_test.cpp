// The controller's address space, the SPI NOR, the modes and the LLF steps
// through the SATA library's vendor commands.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "QrxAtad.h"
#include "sata_machine.h"

namespace sata_test {
namespace {

using nlohmann::json;

constexpr DWORD kChipRegister = 0xFF501098;
constexpr DWORD kNorWindow = 0xBFC40000;
constexpr DWORD kRam = 0xA0100000;

constexpr DWORD kNorBytes = 0x40000;
constexpr WORD kBlocksPerCall = 64;
constexpr DWORD kBytesPerCall = kBlocksPerCall * 512;

// The drive's whole NOR, put back when the test that erases it ends: its
// SPI code and download tag decide what the drive boots at the next power
// cycle, which a later test on the machine may bring.
class NorPutBack {
 public:
  explicit NorPutBack(int slot) : slot_(slot), nor_(kNorBytes) {
    for (DWORD at = 0; at < kNorBytes; at += kBytesPerCall) {
      EXPECT_EQ(QaReadBlk(kNorWindow + at, kBlocksPerCall, nor_.data() + at, slot_), 1) << at;
    }
  }
  NorPutBack(const NorPutBack&) = delete;
  NorPutBack& operator=(const NorPutBack&) = delete;
  ~NorPutBack() {
    EXPECT_EQ(QaLockNor(0, slot_), 1);
    EXPECT_EQ(QaEraseNor(0, slot_), 1);
    for (DWORD at = 0; at < kNorBytes; at += kBytesPerCall) {
      EXPECT_EQ(QaWriteBlk(kNorWindow + at, kBlocksPerCall, nor_.data() + at, slot_), 1) << at;
    }
    std::vector<BYTE> back(kNorBytes);
    for (DWORD at = 0; at < kNorBytes; at += kBytesPerCall) {
      EXPECT_EQ(QaReadBlk(kNorWindow + at, kBlocksPerCall, back.data() + at, slot_), 1) << at;
    }
    EXPECT_EQ(back, nor_);
  }

 private:
  int slot_;
  std::vector<BYTE> nor_;
};

class VendorTest : public SataTest {
 protected:
  void SetUp() override {
    SataTest::SetUp();
    ASSERT_EQ(QaOpenByInst(4, DiskInst(kQc1300Disk)), 1);
    Mark();
  }
};

TEST_F(VendorTest, ChipRegisterNamesTheFamilyAndEdition) {
  DWORD value = 0;
  ASSERT_EQ(QaReadReg(kChipRegister, 4, &value, 4), 1);
  EXPECT_EQ(value, 0x13000001u);  // QC1300, edition B
  ASSERT_EQ(QaOpenByInst(5, DiskInst(kQc1200Disk)), 1);
  ASSERT_EQ(QaReadReg(kChipRegister, 4, &value, 5), 1);
  EXPECT_EQ(value, 0x12000001u);
  const auto requests = AtaRequests(kQc1300Disk);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["ata_command"], 0xFA);
  EXPECT_EQ(requests[0]["features"], 0x00);
  EXPECT_EQ(requests[0]["count"], 4);
  EXPECT_EQ(requests[0]["lba"], kChipRegister);
  EXPECT_EQ(Calls("QaReadReg")[0]["arguments"], json::parse(R"([4283437208, 4, {"bytes": 4}, 4])"));
}

TEST_F(VendorTest, RamTakesBlocksAndOddLengthsBackUnchanged) {
  BYTE blocks[1024];
  for (int i = 0; i < 1024; ++i) blocks[i] = static_cast<BYTE>(i * 3);
  ASSERT_EQ(QaWriteBlk(kRam, 2, blocks, 4), 1);
  BYTE back[1024] = {};
  ASSERT_EQ(QaReadBlk(kRam, 2, back, 4), 1);
  EXPECT_EQ(std::memcmp(blocks, back, sizeof back), 0);
  // Three bytes: the transfer is padded to a dword, the caller gets three.
  BYTE three[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(QaReadReg(kRam + 1, 3, three, 4), 1);
  EXPECT_EQ(three[0], blocks[1]);
  EXPECT_EQ(three[2], blocks[3]);
  EXPECT_EQ(three[3], 0xEE);
  EXPECT_EQ(QaReadBlk(kRam, 0, back, 4), 0);  // no blocks: nothing to send
}

TEST_F(VendorTest, NorEraseWriteAndLock) {
  const NorPutBack putBack(4);
  ASSERT_EQ(QaEraseNor(0, 4), 1);
  BYTE block[512] = {};
  ASSERT_EQ(QaReadBlk(kNorWindow, 1, block, 4), 1);
  for (BYTE byte : block) ASSERT_EQ(byte, 0xFF);
  BYTE pattern[512];
  for (int i = 0; i < 512; ++i) pattern[i] = static_cast<BYTE>(i ^ 0x5A);
  ASSERT_EQ(QaWriteBlk(kNorWindow + 0x1000, 1, pattern, 4), 1);
  ASSERT_EQ(QaReadBlk(kNorWindow + 0x1000, 1, block, 4), 1);
  EXPECT_EQ(std::memcmp(block, pattern, 512), 0);
  ASSERT_EQ(QaLockNor(1, 4), 1);
  EXPECT_EQ(QaEraseNorSector(0x1000, 4), 0);  // locked
  ASSERT_EQ(QaLockNor(0, 4), 1);
  ASSERT_EQ(QaEraseNorSector(0x1000, 4), 1);
  ASSERT_EQ(QaReadBlk(kNorWindow + 0x1000, 1, block, 4), 1);
  for (BYTE byte : block) ASSERT_EQ(byte, 0xFF);
}

TEST_F(VendorTest, SpiPageProgramCopiesRamIntoTheNor) {
  std::vector<BYTE> code(0x9000);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<BYTE>(i * 7);
  for (DWORD at = 0; at < code.size(); at += 512)
    ASSERT_EQ(QaWriteBlk(kRam + at, 1, code.data() + at, 4), 1);
  const NorPutBack putBack(4);
  ASSERT_EQ(QaEraseNor(0, 4), 1);
  // Beyond one core command's parameter word: the drive feeds it in pieces.
  ASSERT_EQ(QaSPIPagePro(kRam, 0x2000, static_cast<DWORD>(code.size() / 4), 4), 1);
  std::vector<BYTE> nor(code.size());
  for (DWORD at = 0; at < nor.size(); at += 512)
    ASSERT_EQ(QaReadBlk(kNorWindow + 0x2000 + at, 1, nor.data() + at, 4), 1);
  EXPECT_EQ(nor, code);
  // A NOR offset that is no whole dword, or beyond what the registers carry.
  EXPECT_EQ(QaSPIPagePro(kRam, 0x2002, 4, 4), 0);
  EXPECT_EQ(QaSPIPagePro(kRam, 0x40000, 4, 4), 0);
}

TEST_F(VendorTest, FirmwareModeRoundTrip) {
  // The text and its terminator, nothing past them: the caller's buffer
  // may be no larger than the text.
  for (const auto& [mode, expected] : {std::pair<BYTE, std::string>{1, "llf mode"},
                                       std::pair<BYTE, std::string>{0, "normal mode"}}) {
    SCOPED_TRACE(expected);
    std::string text(64, '\xCC');
    ASSERT_EQ(QaSetFWMode(mode, 4), 1);
    ASSERT_EQ(QaGetFWMode(text.data(), 4), 1);
    std::string written = expected + '\0';
    written.resize(text.size(), '\xCC');
    EXPECT_EQ(text, written);
  }
  EXPECT_EQ(QaSetFWMode(2, 4), 0);  // no such mode
  EXPECT_EQ(QaGetFWMode(nullptr, 4), 0);
}

TEST_F(VendorTest, LlfStepsAndTheirRecords) {
  BYTE info[512] = {};
  ASSERT_EQ(QaLLFSSDInfo(0, 512, info, 4), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(info + 80), "QC1300");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 144), 8), "S1300R10");
  ASSERT_EQ(QaLLFInit(0x12, 0x34, 4), 1);
  BYTE response[512] = {};
  ASSERT_EQ(QaLLFResponse(512, response, 4), 1);
  const auto requests = AtaRequests(kQc1300Disk);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1]["ata_command"], 0xFC);
  EXPECT_EQ(requests[1]["features"], 0x47);
  EXPECT_EQ(requests[1]["count"], 0x3412);
  EXPECT_EQ(requests[2]["ata_command"], 0xFA);
  EXPECT_EQ(requests[2]["features"], 0x41);
  // A second job while the first runs is refused by the drive.
  EXPECT_EQ(QaLLFAll(4), 0);
}

TEST_F(VendorTest, MediaRoundTripAndSecurityErase) {
  std::vector<BYTE> data(8 * 512);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i + 1);
  ASSERT_EQ(QaWrite10(1000, 8, data.data(), 4), 1);
  ASSERT_EQ(QaSychronizeCache10(4), 1);
  std::vector<BYTE> back(data.size());
  ASSERT_EQ(QaRead10(1000, 8, back.data(), 4), 1);
  EXPECT_EQ(back, data);
  ASSERT_EQ(QaSecurityErase(4), 1);
  ASSERT_EQ(QaRead10(1000, 8, back.data(), 4), 1);
  EXPECT_EQ(back, std::vector<BYTE>(data.size(), 0));
  EXPECT_EQ(QaRead10(1000, 0, back.data(), 4), 0);
}

}  // namespace
}  // namespace sata_test
