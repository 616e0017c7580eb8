// The QC1300's system-block tables through the facade: every NAND part code
// its vendor word names (and neighbours it does not name, which keep the
// code the drive reported), and the SLC-buffer and remap flags at the
// edges of their ranges. Each case rewrites the fields in the drive's RAM
// copy of disk 20's system block, which the test puts back at its end.
#include <cstring>
#include <vector>

#include "qc1300_fixture.h"

namespace qc1300_test {
namespace {

constexpr DWORD kSblk = 0xAFF05000;
constexpr DWORD kGeometryBlock = kSblk + 0xC00;  // 0xC50-0xCF7 of the block
constexpr DWORD kSlcBlock = kSblk + 0xE00;       // 0xEF0-0xEF3 of the block

class Qc1300SblkTables : public Qc1300Test {
 protected:
  // Binds disk 20 as a drive that reported its LLF information (the
  // selection reads the system block only then): earlier tests of the
  // machine may have left its NAND without a system.
  void BindSystemDrive() {
    Bind(kThreeBankDisk);
    Drive().m_bLlfInfoValid = 1;
    if (kept_.empty()) kept_ = {ReadBlocks(kGeometryBlock), ReadBlocks(kSlcBlock)};
  }
  // The block's fields as the test found them, for the tests after.
  void TearDown() override {
    if (!kept_.empty()) {
      Bind(kThreeBankDisk);
      ASSERT_TRUE(Drive().DeviceOpen());
      EXPECT_TRUE(Drive().DeviceWriteBlk(kGeometryBlock, 1, 512, kept_[0].data()));
      EXPECT_TRUE(Drive().DeviceWriteBlk(kSlcBlock, 1, 512, kept_[1].data()));
      (void)Drive().DeviceClose();
    }
    Qc1300Test::TearDown();
  }
  // Rewrites the system block's fields in RAM, keeping the rest.
  void SetFields(DWORD vendorWord, WORD mpBlockEnd, WORD remapStart, WORD slcStart, WORD slcEnd) {
    std::vector<BYTE> geometry = ReadBlocks(kGeometryBlock);
    std::vector<BYTE> slc = ReadBlocks(kSlcBlock);
    std::memcpy(geometry.data() + 0x5A, &mpBlockEnd, 2);
    std::memcpy(geometry.data() + 0x78, &vendorWord, 4);
    std::memcpy(geometry.data() + 0xF6, &remapStart, 2);
    std::memcpy(slc.data() + 0xF0, &slcStart, 2);
    std::memcpy(slc.data() + 0xF2, &slcEnd, 2);
    ASSERT_TRUE(Drive().DeviceOpen());
    ASSERT_TRUE(Drive().DeviceWriteBlk(kGeometryBlock, 1, 512, geometry.data()));
    ASSERT_TRUE(Drive().DeviceWriteBlk(kSlcBlock, 1, 512, slc.data()));
    (void)Drive().DeviceClose();
  }

 private:
  std::vector<std::vector<BYTE>> kept_;
};

TEST_F(Qc1300SblkTables, NandPartCodes) {
  struct Case {
    DWORD vendorWord;
    const char* code;  // nullptr: the drive's code stays
  };
  const Case cases[] = {
      {0x2001, "B59L"},
      {0x2002, "B59L"},
      {0x2003, "B60L"},
      {0x2004, "BK0B"},
      {0x2005, "A61B"},
      {0x2006, "A71B"},
      {0x2007, "B50L"},
      {0x2008, "A72B"},
      {0x2009, "EK0B"},
      {0x200A, "A50B"},
      {0x200B, nullptr},
      {0x2000, nullptr},
      {0x4001, "B59L"},
      {0x4007, "B50L"},
      {0x400A, "A50B"},
      {0x6001, "4VSS"},
      {0x6002, "4VSS"},
      {0x6003, nullptr},
      {0x3002, "3V2H"},
      {0x3009, "3V2H"},
      {0x3006, "4V3H"},
      {0x3007, "4V3H"},
      {0x3008, "5V3H"},
      {0x3003, nullptr},
      {0x7001, "T2GY"},
      {0x7003, "T2GY"},
      {0x7002, nullptr},
      {0x1003, "LDDX"},
      {0x1005, "LDDX"},
      {0x100B, "LDDX"},
      {0x1014, "H2D9"},
      {0x1015, "H2H5"},
      {0x100D, "SCIB"},
      {0x1011, "4IBT"},
      {0x1004, nullptr},
      {0x5001, "NYDS"},
      {0x5002, "NTDS"},
      {0x5003, "NTDS"},
      {0x5004, "NTDS"},
      {0x5010, "4IBS"},
      {0x5011, "4IBS"},
      {0x5005, nullptr},
      {0x8001, nullptr},
      {0x0001, nullptr},
      // Only the low 16 bits name the part.
      {0x12003, "B60L"},
  };
  BindSystemDrive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendorWord);
    SetFields(c.vendorWord, 1000, 950, 10, 13);
    std::memcpy(Drive().m_szFlashType, "OLD1", 5);
    ASSERT_EQ(Operation().GetSblkInfo(), 1);
    EXPECT_STREQ(Drive().m_szFlashType, c.code != nullptr ? c.code : "OLD1");
  }
}

// The SLC buffer counts when both its ends are set, below the MP block's
// end and at least three blocks apart; the remap area when it starts set
// and fewer than 64 blocks before the MP block's end. A flag found clear
// keeps what it was (here: clear).
TEST_F(Qc1300SblkTables, SlcBufferAndRemapFlags) {
  struct Case {
    WORD mpBlockEnd, remapStart, slcStart, slcEnd;
    int slc, remap;
  };
  const Case cases[] = {
      {1000, 950, 10, 13, 1, 1},      // both inside
      {1000, 937, 10, 12, 0, 1},      // SLC two blocks apart; remap 63 before the end
      {1000, 936, 0, 13, 0, 0},       // SLC start unset; remap 64 before the end
      {1000, 0, 10, 0, 0, 0},         // SLC end unset; no remap start
      {1000, 1000, 997, 1000, 0, 0},  // SLC end at the MP block's end; remap at it
      {1000, 1001, 996, 999, 1, 0},   // SLC just below the end; remap past it
      {1000, 999, 1000, 1003, 0, 1},  // SLC start at the end; remap one before it
  };
  BindSystemDrive();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.remapStart << " " << c.slcStart << "-" << c.slcEnd);
    SetFields(0x2003, c.mpBlockEnd, c.remapStart, c.slcStart, c.slcEnd);
    Operation().m_bSlcBuffer = 0;
    Operation().m_bMpBlockRemap = 0;
    ASSERT_EQ(Operation().GetSblkInfo(), 1);
    EXPECT_EQ(Operation().m_bSlcBuffer, c.slc);
    EXPECT_EQ(Operation().m_bMpBlockRemap, c.remap);
  }
}

}  // namespace
}  // namespace qc1300_test
