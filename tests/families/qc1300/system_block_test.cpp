// The QC1300's system block through the facade: the SLC-buffer and remap
// flags, the geometry, the 16 mapping words read one at a time, the NAND
// part code; and the SPI settings words taken into the configuration.
#include <cstring>

#include "NandFlashConfig.h"
#include "Qc1300/Qc1300Addresses.h"
#include "qc1300_fixture.h"

namespace qc1300_test {
namespace {

TEST_F(Qc1300Test, GetSblkInfoReadsFlagsGeometryMappingAndPartCode) {
  Bind(kThreeBankDisk);
  std::memcpy(Drive().m_szFlashType, "XXXX", 5);
  ASSERT_EQ(Operation().GetSblkInfo(), 1);
  auto& op = Operation();
  EXPECT_EQ(op.m_bSblkInfoValid, 1);
  EXPECT_EQ(op.m_bSlcBuffer, 1);
  EXPECT_EQ(op.m_bMpBlockRemap, 1);
  EXPECT_EQ(op.m_nSblkChNum, 2);
  EXPECT_EQ(op.m_nSblkCeNum, 2);
  EXPECT_EQ(op.m_nSblkPlaneNum, 4);
  EXPECT_EQ(op.m_nSblkMaxCapacity, 240000);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(op.m_sblkBankMapping[i], kMappingWord(i)) << i;
  EXPECT_STREQ(Drive().m_szFlashType, "B60L");
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::GetSblkInfo -> SLC buffer: 1, mp block remap: 1\n"));
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1300Sata::GetSblkInfo -> CH: 2, CE: 2, Plane: 4, maxCapacity: 240000\n"));
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::GetSblkInfo -> Mapping: 0x13000000 0x13000111 "
             "0x13000222 0x13000333\n"));
  EXPECT_TRUE(Logged("MPTestOperationQC1300Sata::GetSblkInfo -> Flash type: B60L\n"));
  // The mapping words: one 4-byte register read each, in order, after the
  // block reads.
  std::vector<ULONGLONG> wordReads;
  for (const AtaCommand& c : AtaCommands()) {
    if (c.command == kAtaVendorRead && (c.features & 0xFF) == 0x00) wordReads.push_back(c.lba);
  }
  ASSERT_GE(wordReads.size(), 16u);
  const std::vector<ULONGLONG> last(wordReads.end() - 16, wordReads.end());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(last[i] & 0xFFFFFFFF, 0xAFF05790u + i * 4) << i;
}

TEST_F(Qc1300Test, GetSblkInfoKeepsFlagsAndCodeOutsideTheirRanges) {
  Bind(kChannel0Disk);
  std::memcpy(Drive().m_szFlashType, "OLD1", 5);
  Operation().m_bSlcBuffer = 0;
  Operation().m_bMpBlockRemap = 0;
  ASSERT_EQ(Operation().GetSblkInfo(), 1);
  // SLC 10..12 spans fewer than 3 blocks; the remap start lies 64 blocks
  // before the MP block's end.
  EXPECT_EQ(Operation().m_bSlcBuffer, 0);
  EXPECT_EQ(Operation().m_bMpBlockRemap, 0);
  EXPECT_EQ(Operation().m_nSblkChNum, 1);
  EXPECT_STREQ(Drive().m_szFlashType, "OLD1");
  // Flags once set stay set.
  Operation().m_bSlcBuffer = 1;
  ASSERT_EQ(Operation().GetSblkInfo(), 1);
  EXPECT_EQ(Operation().m_bSlcBuffer, 1);
}

TEST_F(Qc1300Test, GetSblkInfoNeedsTheLlfInformation) {
  Bind(kThreeBankDisk);
  Drive().m_bLlfInfoValid = 0;
  EXPECT_EQ(Operation().GetSblkInfo(), 0);
  EXPECT_EQ(Operation().m_bSblkInfoValid, 0);
  EXPECT_TRUE(AtaCommands().empty());
}

TEST_F(Qc1300Test, GenConfigFromSblkTakesTheSettingsWords) {
  Bind(kThreeBankDisk);
  LoadConfig({"[TEST_PARAMETER]", "FLASH_TYPE=0", "MAPPING_VALUE=0", "LOW_POWER=0", "[FW_SECTION]",
              "0x010_4_FLASHTYPE=0", "0x014_4_SYS_BANKMAPPING=0"});
  EXPECT_EQ(Operation().GenConfigFromSblk(L"T:\\pkg\\config.bin"), 0);  // no system block yet
  ASSERT_EQ(Operation().GetSblkInfo(), 1);
  const DWORD words[] = {0x00018A25, 0x01360006, 0x00000001};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceWriteReg(0xBFC7FFE0 + i * 4, 4, &words[i]));
  (void)Drive().DeviceClose();
  Mark();
  ASSERT_EQ(Operation().GenConfigFromSblk(L"T:\\pkg\\config.bin"), 1);
  using NandFlashConfig::ConfigIni;
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "FLASH_TYPE"), "0x18A25");
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "MAPPING_VALUE"), "0x1360006");
  EXPECT_EQ(ConfigIni.GetValue("TEST_PARAMETER", "LOW_POWER"), "0x1");
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x010_4_FLASHTYPE"), "0x18A25");
  EXPECT_EQ(ConfigIni.GetValue("FW_SECTION", "0x014_4_SYS_BANKMAPPING"), "0x1360006");
  EXPECT_EQ(NandFlashConfig::FlashTypeValue, 0x00018A25u);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::GenConfigFromSblk -> FlashType: 0x00018a25, "
             "bankmapping: 0x01360006, lowpower: 0x00000001\n"));
  // The drive runs its SPI code (EA mode): the words are read through that
  // code's view of the NOR, bank mapping, flash type, low power in order.
  EXPECT_EQ(AtaCommands(), (std::vector<AtaCommand>{{kAtaVendorRead, 0, 4, 0xFF501020, true},
                                                    {kAtaVendorRead, 0, 4, 0xA003FFE4, true},
                                                    {kAtaVendorRead, 0, 4, 0xA003FFE0, true},
                                                    {kAtaVendorRead, 0, 4, 0xA003FFE8, true}}));
}

TEST(Qc1300SettingsWords, AddressesByModeAndController) {
  struct Case {
    bool ea;
    bool qc1400;
    qc1300::SettingsWordAddresses at;
  };
  const Case cases[] = {
      {false, false, {0xBFC7FFE0, 0xBFC7FFE4, 0xBFC7FFE8}},
      {false, true, {0xBFC7FFE0, 0xBFC7FFE4, 0xBFC7FFF8}},
      {true, false, {0xA003FFE0, 0xA003FFE4, 0xA003FFE8}},
      {true, true, {0xA003FFE0, 0xA003FFE4, 0xA003FFF8}},
  };
  for (const Case& c : cases) {
    const qc1300::SettingsWordAddresses at = qc1300::SettingsWords(c.ea, c.qc1400);
    EXPECT_EQ(at.flashType, c.at.flashType) << c.ea << c.qc1400;
    EXPECT_EQ(at.bankMapping, c.at.bankMapping) << c.ea << c.qc1400;
    EXPECT_EQ(at.lowPower, c.at.lowPower) << c.ea << c.qc1400;
  }
}

TEST_F(Qc1300Test, GenConfigFromSblkStopsAtAnUnreadableWord) {
  Bind(kThreeBankDisk);
  ASSERT_EQ(Operation().GetSblkInfo(), 1);
  LoadConfig({"[TEST_PARAMETER]", "FLASH_TYPE=7", "[FW_SECTION]", "0x010_4_FLASHTYPE=0"});
  // The mode register's read passes, the bank-mapping word's is refused.
  AddFault(RefusedVendor(0xFA, 2));
  EXPECT_EQ(Operation().GenConfigFromSblk(L"T:\\pkg\\config.bin"), 0);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::GenConfigFromSblk -> [DUT 0] Read register("
             "0xa003ffe4) fail\n"));
  EXPECT_EQ(NandFlashConfig::ConfigIni.GetValue("TEST_PARAMETER", "FLASH_TYPE"), "7");
}

}  // namespace
}  // namespace qc1300_test
