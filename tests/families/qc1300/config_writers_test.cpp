// The QC1300 configuration generation: the flash part's values, its timing
// row and capacity, the bank settings and mapping word; the failed part of
// each writer; and the whole detection on drives of the machine, with the
// lock, the NOR's mapping cleared and the configuration image it builds.
#include <cstring>
#include <fstream>

#include "DriveSession.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "qc1300_fixture.h"

namespace qc1300_test {
namespace {

using NandFlashConfig::ConfigIni;

const std::vector<std::string> kConfig = {
    "[TEST_PARAMETER]",
    "FLASH_TYPE=0",
    "MAPPING_VALUE=0",
    "FLASH_VENDOR=",
    "FLASH_INFO=",
    "[FW_SECTION]",
    "0x000_4_FLASHTYPE=0",
    "0x004_4_FlashVendorNum=0",
    "0x008_1_IsIntelB0KB=0",
    "0x009_1_CHNum=0",
    "0x00A_1_CENum=0",
    "0x00B_1_BankNum=0",
    "0x00C_4_SYS_BANKMAPPING=0",
    "0x010_4_FC_DIE_MAPPING_CE0=0",
    "0x014_4_FC_DIE_MAPPING_CE1=0",
    "0x018_4_FC_DIE_MAPPING_CE2=0",
    "0x01C_4_FC_DIE_MAPPING_CE3=0",
    "0x020_8_MaxCapacity=0",
    "0x028_4_LunNumPerCE=1",
    "0x02C_4_MAPPING_VALUE=0xABCDEF12",
};

const std::vector<std::string> kSupportList = {
    "[VendorList]",
    "Micron",
    "Intel",
    "Toshiba",
    "Kioxia",
    "Hynix",
    "SanDisk",
    "SAMSUNG",
    "YMTC",
    "[PropertyName]",
    "NandID",
    "MID",
    "FlashVendorNumNew",
    "FlashTypeNew",
    "MLC/TLC/3D",
    "[Micron]",
    "B47R=2c,c3,08,32,ea,30;MICRON;0x041D2010;0x00018A25;3DT;",
    "B27B=2c,c4,08;MICRON;0x041D2011;0x00018A26;4DQ;",
    "[Intel]",
    "B0KB=89,b4,78,32,aa;INTEL;0x041D2013;0x00028A25;3DQ;",
    "B0KC=89,b4,79;inTel;0x041D2014;0x00028A26;3DT;",
    "SHORT=89,b4,7a;INTEL;0x3;0x00028A27;3DT;",
    "OTHER=89,b4,7b;INTEL;0x041D2030;0x00028A28;3DT;",
    "[Toshiba]",
    "BICS4=98,3c,98,b3;TOSHIBA;0x041D2021;0x00038A26;3DT;",
    "[Kioxia]",
    "BICS=98,3c,98;KIOXIA;0x041D2020;0x00038A25;3DT;",
    "[Hynix]",
    "H2DT=ad,de,14,a7;HYNIX;0x041D2040;0x00048A25;2DT;",
    "[SanDisk]",
    "S3DM=45,3c,98,b3;SANDISK;0x041D2050;0x00058A25;3DM;",
    "[SAMSUNG]",
    "K2DM=ec,de,94,c3;SAMSUNG;0x041D2060;0x00068A25;2DM;",
    "[YMTC]",
    "X3DT=9b,c3,48,25;YMTC;0x041D2070;0x00078A25;3DT;",
};

const std::vector<std::string> kTimingList = {
    "[VendorList]",
    "Timing",
    "[PropertyName]",
    "FlashVendorNumNew",
    "TotalDie",
    "LunNumPerCE",
    "Capacity",
    "[Timing]",
    "R0=0x041D2010;3;1;240;",
    "R1=0x041D2011;3;1;480;",
    "R2=0x041D2020;3;1;960;",
    "R3=0x041D2013;3;1;120;",
    "R4=0x041D2070;3;1;240;",
};

class Qc1300Config : public Qc1300Test {
 protected:
  void Load() {
    LoadConfig(kConfig);
    WriteIni("pkg/nand_support_list.ini", kSupportList);
    ASSERT_TRUE(NandFlashConfig::ReadFlashPropertyFromIni(L"T:\\pkg\\nand_support_list.ini"));
    WriteIni("pkg/timing_driving.ini", kTimingList);
    ASSERT_TRUE(NandFlashConfig::ReadTimeDrivePropertyFromIni(L"T:\\pkg\\timing_driving.ini"));
    platform::debug::ClearCaptured();
  }
  static std::string Fw(const char* key) { return ConfigIni.GetValue("FW_SECTION", key); }
  static std::string Test(const char* key) { return ConfigIni.GetValue("TEST_PARAMETER", key); }
};

TEST_F(Qc1300Config, IsIntelB0kbNeedsIntelAndThreeOrFourAtTheTenthCharacter) {
  Bind(kThreeBankDisk);
  Load();
  struct Case {
    int row;
    const char* b0kb;
  };
  // Intel 0x041D2013 ('3'), inTel 0x041D2014 ('4'), Intel with a text too
  // short to carry the mark, Intel 0x041D2030 ('3' elsewhere), Micron.
  const Case cases[] = {{2, "1"}, {3, "1"}, {4, "0"}, {5, "0"}, {0, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    NandFlashConfig::CurrentFlashIndex = c.row;
    ASSERT_EQ(Operation().UpdateFlashParameterToConfig(), 1);
    EXPECT_EQ(Fw("0x008_1_IsIntelB0KB"), c.b0kb);
  }
}

TEST_F(Qc1300Config, FlashParameterValuesGoIntoTheConfiguration) {
  Bind(kThreeBankDisk);
  Load();
  NandFlashConfig::CurrentFlashIndex = 0;
  struct Case {
    FlashPosition first0;
    FlashPosition first1;
    const char* channels;
  };
  const Case cases[] = {{{0, 0}, {1, 0}, "2"}, {{0, 0}, {-1, -1}, "1"}, {{-1, -1}, {1, 2}, "1"}};
  for (const Case& c : cases) {
    Operation().m_firstBankCh0 = c.first0;
    Operation().m_firstBankCh1 = c.first1;
    ASSERT_EQ(Operation().UpdateFlashParameterToConfig(), 1);
    EXPECT_EQ(Fw("0x009_1_CHNum"), c.channels);
  }
  EXPECT_EQ(Test("FLASH_TYPE"), "0x00018A25");
  EXPECT_EQ(Fw("0x000_4_FLASHTYPE"), "0x00018A25");
  EXPECT_EQ(Fw("0x004_4_FlashVendorNum"), "0x041D2010");
  EXPECT_EQ(Test("FLASH_VENDOR"), "Micron");
  EXPECT_EQ(Test("FLASH_INFO"), "MICRON");
  EXPECT_EQ(Operation().m_nFlashType, 0x00018A25u);
  EXPECT_EQ(Operation().m_nFlashVendorNum, 0x041D2010u);
  EXPECT_EQ(NandFlashConfig::CurrentFlashVendorNum, 0x041D2010u);
}

// The mapping word in its fields: vendor 24-31, structure 20-23, channel
// 0's first bank 16-19 (channel) and 12-15 (CE), channel 1's 8-11 and 4-7,
// the tag 6; a channel without banks keeps its fields of the old word
// 0xABCDEF12. Every vendor and structure code: Micron 1, Intel 1, Toshiba
// 0, Hynix 2, SanDisk 4, Samsung 10; 3DT 3, 3DQ 4, 2DT 2, 3DM 1, 2DM 0.
TEST_F(Qc1300Config, MappingWordTakesItsBitFields) {
  Bind(kThreeBankDisk);
  Load();
  struct Case {
    int row;
    FlashPosition first0;
    FlashPosition first1;
    DWORD mapping;
  };
  const Case cases[] = {
      {0, {0, 2}, {1, 3}, 0x01302136},   {0, {0, 2}, {-1, -1}, 0x01302F16},
      {0, {-1, -1}, {1, 3}, 0x013DE136}, {2, {0, 1}, {1, 0}, 0x01401106},
      {6, {0, 0}, {1, 0}, 0x00300106},   {8, {0, 1}, {1, 0}, 0x02201106},
      {9, {0, 1}, {1, 0}, 0x04101106},   {10, {0, 1}, {1, 0}, 0x0A001106},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mapping);
    NandFlashConfig::CurrentFlashIndex = c.row;
    Operation().m_firstBankCh0 = c.first0;
    Operation().m_firstBankCh1 = c.first1;
    Operation().m_nCh0CeCount = 3;
    Operation().m_nCh1CeCount = 1;
    Operation().m_nBankCount = 4;
    ASSERT_EQ(Operation().UpdateBankSettingToConfig(), 1);
    EXPECT_EQ(Operation().m_nMappingValue, c.mapping);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", c.mapping);
    EXPECT_EQ(Test("MAPPING_VALUE"), text);
    std::snprintf(text, sizeof text, "0x%08X", c.mapping);
    EXPECT_EQ(Fw("0x00C_4_SYS_BANKMAPPING"), text);
    EXPECT_EQ(Fw("0x00A_1_CENum"), "3");
    EXPECT_EQ(Fw("0x00B_1_BankNum"), "4");
  }
}

TEST_F(Qc1300Config, EachWriterNamesItsFailedPart) {
  Bind(kThreeBankDisk);
  Load();
  struct Case {
    int row;
    int banks;
    int failedPart;
    const char* line;
  };
  const Case cases[] = {
      {-1, 3, 1, "UpdateFlashParameterToConfig -> [DUT 0] Update flash parameter to config fail!"},
      {0, 5, 2, "UpdateTimeDriveSettingToConfig -> [DUT 0] No time driving setting find!"},
      {1, 3, 3, nullptr},   // structure "4DQ" has no code
      {7, 3, 3, nullptr},   // vendor "Kioxia" has no code
      {11, 3, 3, nullptr},  // nor has "YMTC" on this controller
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    platform::debug::ClearCaptured();
    NandFlashConfig::CurrentFlashIndex = c.row;
    Operation().m_nBankCount = c.banks;
    int failedPart = -1;
    EXPECT_EQ(Operation().UpdateSettingToConfig(&failedPart), 0);
    EXPECT_EQ(failedPart, c.failedPart);
    if (c.line != nullptr) {
      EXPECT_TRUE(Logged(std::string("MPTestOperationQC1300Sata::") + c.line + "\n"));
    }
  }
}

bool LockIsFree() {
  if (!TryEnterCriticalSection(&FlashDetectLock)) return false;
  LeaveCriticalSection(&FlashDetectLock);
  return true;
}

TEST_F(Qc1300Config, AutoGenConfigDetectsTheDriveAndBuildsTheImage) {
  // The detection erases the drive's NOR, its SPI code and download tag
  // with it: without them, the drive would boot its ROM code, with no
  // system, at the next power cycle of the machine. The NOR as it was, for
  // the tests after.
  KeepNor(kThreeBankDisk);
  Load();
  // An earlier part's mapping in the NOR: cleared before the detection.
  const DWORD oldMapping = 0x01300106;
  {
    const DriveSession session(&Drive());
    ASSERT_TRUE(Drive().DeviceWriteReg(0xBFC7FFE4, 4, &oldMapping));
  }
  Mark();
  Operation().m_bEaMode = 0;
  Operation().m_bWholeSystem = 0;
  ASSERT_EQ(Operation().AutoGenConfig(), 1);
  EXPECT_TRUE(LockIsFree());
  EXPECT_EQ(Test("FLASH_TYPE"), "0x00018A25");
  EXPECT_EQ(Test("MAPPING_VALUE"), "0x01300106");
  EXPECT_EQ(Fw("0x009_1_CHNum"), "2");
  EXPECT_EQ(Fw("0x00A_1_CENum"), "2");
  EXPECT_EQ(Fw("0x00B_1_BankNum"), "3");
  EXPECT_EQ(Fw("0x00C_4_SYS_BANKMAPPING"), "0x01300106");
  EXPECT_EQ(Fw("0x010_4_FC_DIE_MAPPING_CE0"), "0x05030200");
  EXPECT_EQ(Fw("0x014_4_FC_DIE_MAPPING_CE1"), "0x0D0B0907");
  EXPECT_EQ(Fw("0x018_4_FC_DIE_MAPPING_CE2"), "0x08060401");
  EXPECT_EQ(Fw("0x01C_4_FC_DIE_MAPPING_CE3"), "0x0F0E0C0A");
  EXPECT_EQ(Fw("0x020_8_MaxCapacity"), "240");
  // The configuration image holds the same values at the items' offsets.
  ASSERT_TRUE(NandFlashConfig::ConfigInfoToBin(L"T:\\pkg\\config.bin"));
  const BYTE expected[] = {0x25, 0x8A, 0x01, 0x00, 0x10, 0x20, 0x1D, 0x04, 0x00, 0x02, 0x02,
                           0x03, 0x06, 0x01, 0x30, 0x01, 0x00, 0x02, 0x03, 0x05, 0x07, 0x09,
                           0x0B, 0x0D, 0x01, 0x04, 0x06, 0x08, 0x0A, 0x0C, 0x0E, 0x0F, 240};
  std::ifstream file(Folder() / "pkg" / "config.bin", std::ios::binary);
  std::vector<BYTE> bytes(sizeof expected);
  file.read(reinterpret_cast<char*>(bytes.data()), sizeof expected);
  EXPECT_EQ(bytes, std::vector<BYTE>(expected, expected + sizeof expected));
  // The NOR's word was read, then the NOR erased; then the read-ID command.
  const auto commands = AtaCommands();
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[0], (AtaCommand{kAtaVendorRead, 0, 4, 0xBFC7FFE4, true}));
  EXPECT_EQ(commands[1].command, kAtaVendorControl);
  {
    DWORD word = 0;
    const DriveSession session(&Drive());
    ASSERT_TRUE(Drive().DeviceReadReg(0xBFC7FFE4, 4, &word));
    EXPECT_EQ(word, 0xFFFFFFFFu);
  }
  // A blank word: no erase; every call detects again.
  Mark();
  ASSERT_EQ(Operation().AutoGenConfig(), 1);
  const auto again = AtaCommands();
  ASSERT_GE(again.size(), 3u);
  EXPECT_EQ(again[0], (AtaCommand{kAtaVendorRead, 0, 4, 0xBFC7FFE4, true}));
  EXPECT_EQ(again[1], (AtaCommand{kAtaVendorRead, 0, 4, 0xAFF00410, true}));
}

TEST_F(Qc1300Config, AutoGenConfigSkipsWhatIsReadyAndLeavesTheLockOnFailure) {
  Bind(kMixedDisk);
  Load();
  NandFlashConfig::ConfigReady = 1;
  EXPECT_EQ(Operation().AutoGenConfig(), 1);
  EXPECT_TRUE(Logged("MPTestOperationQC1300Sata::AutoGenConfig -> [DUT 0] Config is ready\n"));
  NandFlashConfig::ConfigReady = 0;
  FlashDetectPending = 0;
  EXPECT_EQ(Operation().AutoGenConfig(), 1);
  EXPECT_TRUE(AtaCommands().empty());
  FlashDetectPending = 1;
  // EA mode: the NOR is left alone; the mixed parts fail the detection.
  Operation().m_bEaMode = 1;
  EXPECT_EQ(Operation().AutoGenConfig(), 0);
  EXPECT_TRUE(LockIsFree());
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::CheckAndGetFlashId -> [DUT 0] flash id(1, 1) invalid\n"));
  const auto commands = AtaCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands[0], (AtaCommand{kAtaVendorRead, 0, 4, 0xAFF00410, true}));
  EXPECT_EQ(Fw("0x00B_1_BankNum"), "0");
}

}  // namespace
}  // namespace qc1300_test
