// The QC1400's system block through the facade: geometry from the copy,
// the 16 mapping words from the controller, and its own NAND part codes
// (the SLC-buffer and remap fields not judged).
#include <cstring>

#include "qc1400_fixture.h"

namespace qc1300_test {
namespace {

constexpr DWORD kVendorWordAt = 0xAFF05000 + 0xC78;

TEST_F(Qc1400Test, GetSblkInfoReadsGeometryAndMapping) {
  Bind(kEaDisk);
  Operation().m_bSlcBuffer = 7;
  Operation().m_bMpBlockRemap = 7;
  ASSERT_EQ(Q().GetSblkInfo(), 1);
  auto& op = Operation();
  EXPECT_EQ(op.m_bSblkInfoValid, 1);
  EXPECT_EQ(op.m_nSblkChNum, 2);
  EXPECT_EQ(op.m_nSblkCeNum, 2);
  EXPECT_EQ(op.m_nSblkPlaneNum, 4);
  EXPECT_EQ(op.m_nSblkMaxCapacity, 240000);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(op.m_sblkBankMapping[i], 0x14000000u + i * 0x101) << i;
  // The QC1400 leaves the area flags alone.
  EXPECT_EQ(op.m_bSlcBuffer, 7);
  EXPECT_EQ(op.m_bMpBlockRemap, 7);
  EXPECT_STREQ(Drive().m_szFlashType, "A58L");
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1400Sata::GetSblkInfo -> CH: 2, CE: 2, Plane: 4, maxCapacity: 240000\n"));
  EXPECT_TRUE(
      Logged("MPTestOperationQC1400Sata::GetSblkInfo -> Mapping: 0x14000c0c 0x14000d0d "
             "0x14000e0e 0x14000f0f\n"));
  EXPECT_TRUE(Logged("MPTestOperationQC1400Sata::GetSblkInfo -> Flash type: A58L\n"));
}

// Every part the QC1400 knows, its neighbours that it does not (the code
// stays), and the QC1300's own parts that the QC1400 table differs on.
TEST_F(Qc1400Test, NandPartCodes) {
  struct Case {
    DWORD vendorWord;
    const char* code;  // nullptr: unchanged
  };
  const Case cases[] = {
      {0x2001, "B59L"},  {0x2002, "B59L"},  {0x2003, "B60L"},  {0x2004, "BK0B"},  {0x2005, "A61B"},
      {0x2006, "A71B"},  {0x2007, nullptr}, {0x2008, "A72B"},  {0x2009, "A81N"},  {0x200A, "A58L"},
      {0x200B, nullptr}, {0x4001, "B59L"},  {0x4009, "A81N"},  {0x400A, "A58L"},  {0x6001, "4VSS"},
      {0x6002, "4VSS"},  {0x6003, "5VSS"},  {0x6004, "5VSS"},  {0x6005, nullptr}, {0x3002, nullptr},
      {0x3006, "4V3H"},  {0x3007, "4V3H"},  {0x3008, "5V3H"},  {0x3009, nullptr}, {0x7001, "T2GY"},
      {0x7002, nullptr}, {0x7003, "T2GY"},  {0x1003, nullptr}, {0x100D, "SCIB"},  {0x1011, "4IBT"},
      {0x5001, nullptr}, {0x5002, "CIBS"},  {0x5003, "CIBS"},  {0x500D, "CIBS"},  {0x5010, "4IBS"},
      {0x5011, "4IBS"},  {0x5014, "5IBS"},  {0x5016, "5IBS"},  {0x5015, nullptr}, {0x8001, nullptr},
      {0x1200A, "A58L"},
  };
  Bind(kEaDisk);
  for (const Case& c : cases) {
    ASSERT_TRUE(Drive().DeviceOpen());
    ASSERT_TRUE(Drive().DeviceWriteReg(kVendorWordAt, 4, &c.vendorWord));
    (void)Drive().DeviceClose();
    std::memcpy(Drive().m_szFlashType, "OLD1", 5);
    ASSERT_EQ(Q().GetSblkInfo(), 1) << std::hex << c.vendorWord;
    EXPECT_STREQ(Drive().m_szFlashType, c.code != nullptr ? c.code : "OLD1")
        << std::hex << c.vendorWord;
  }
}

TEST_F(Qc1400Test, GetSblkInfoFaults) {
  // The 16 block reads of the copy, the mode register, then the 16 words.
  struct Case {
    const char* name;
    int nth;
    const char* text;
  };
  const Case cases[] = {{"copy", 1, ""}, {"mapping word", 18, ""}};
  for (const Case& c : cases) {
    Bind(kEaDisk);
    AddFault(RefusedVendor(kAtaVendorRead, c.nth));
    EXPECT_EQ(Q().GetSblkInfo(), 0) << c.name;
    EXPECT_EQ(Operation().m_bSblkInfoValid, 0) << c.name;
    EXPECT_EQ(Text(), c.text) << c.name;
    ClearFaults();
  }
}

}  // namespace
}  // namespace qc1300_test
