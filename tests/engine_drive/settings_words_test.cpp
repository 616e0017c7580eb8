// The drive's settings words through the facade on QC1100 drives: the four
// words of the SPI settings sector with the rest of the sector kept, the
// writer that stops at its first failure (a sector it could not read is
// never written), the flash type in efuse, and the ROM configuration word
// from the strap register, the geometry and the configuration.
#include <algorithm>
#include <cstring>

#include "DriveSession.h"
#include "NandFlashConfig.h"
#include "drive_fixture.h"
#include "sim/faults.h"

namespace drive_test {
namespace {

using nlohmann::json;

constexpr DWORD kSettingsSector = 0xBFC7FE00;
constexpr DWORD kFlashType = 0x00018A25;

DWORD WordAt(const std::vector<BYTE>& bytes, std::size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

// The block reads (0xFA) and writes (0xFB) of the trace, by their address.
std::vector<std::pair<DWORD, DWORD>> BlockCommands(const std::vector<VendorCommand>& commands) {
  std::vector<std::pair<DWORD, DWORD>> blocks;
  for (const VendorCommand& c : commands) {
    if (c.sub == 0x01 && (c.opcode == 0xFA || c.opcode == 0xFB))
      blocks.emplace_back(c.opcode, c.cdw12);
  }
  return blocks;
}

TEST_F(DriveTest, WriteSettingToSipPutsItsFourWordsIntoTheSettingsSector) {
  struct Case {
    const char* name;
    std::vector<std::string> config;
    DWORD words[4];  // at 0x1E0, 0x1E4, 0x1E8, 0x1EC
  };
  const Case cases[] = {
      {"defaults",
       {"[TEST_PARAMETER]", "MAPPING_VALUE=0x76543210", "[FW_SECTION]", "0x000_1_SmartInfo=1"},
       {kFlashType, 0x50424C21, 0x1FAB4C21, 0x76543210}},
      {"efuse holds the flash type",
       {"[TEST_PARAMETER]", "PROGRAM_EFUSE=1", "MAPPING_VALUE=0x01234567", "[FW_SECTION]",
        "0x000_1_SmartInfo=1"},
       {0xFFFFFFFF, 0x50424C21, 0x1FAB4C21, 0x01234567}},
      // pmenable keeps two bits: 7 gives 3 << 25.
      {"identity",
       {"[TEST_PARAMETER]", "MAPPING_VALUE=0xF6543210", "[FW_SECTION]", "0x00a_2_PID=0x1234",
        "0x00c_2_SVID=0xABCD", "0x00e_2_SPID=0x5678", "0x100_1_PCIE_Speed=0x33",
        "0x102_1_pmenable=7"},
       {kFlashType, 0x56331234, 0xABCD5678, 0xF6543210}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadConfig(c.config);
    NandFlashConfig::FlashTypeValue = kFlashType;
    BindNvme(kEaDrive);
    std::vector<BYTE> expected = Memory(kSettingsSector, 512);
    for (std::size_t i = 0; i < 4; ++i)
      std::memcpy(expected.data() + 0x1E0 + i * 4, &c.words[i], sizeof(DWORD));
    ASSERT_EQ(Operation().WriteSettingToSip(), 1);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Set Flash Type  -> Pass");
    // Everything else of the sector, the download tag too, stays as it was.
    EXPECT_EQ(Memory(kSettingsSector, 512), expected);
    EXPECT_EQ(WordAt(expected, 0x1FC), 0xAA55AA55u);
    EXPECT_EQ(BlockCommands(VendorCommands()),
              (std::vector<std::pair<DWORD, DWORD>>{
                  {0xFA, kSettingsSector}, {0xFB, kSettingsSector}, {0xFA, kSettingsSector}}));
    EXPECT_EQ(Logged("MPTestOperation::WriteSettingToSip -> [DUT 0] Write flash type skipped\n"),
              c.words[0] == 0xFFFFFFFF);
    // The step ends no step: the chain's next step posts the progress.
    const auto posts = TakePosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
  }
}

TEST_F(DriveTest, WriteSettingToSipStopsAtItsFirstFailure) {
  struct Case {
    const char* name;
    json fault;
    const char* line;
    std::vector<std::pair<DWORD, DWORD>> blocks;  // what reached the drive
  };
  const Case cases[] = {
      // A sector that could not be read is never written over the settings.
      {"read",
       Refused("0xFA"),
       "MPTestOperation::WriteSettingToSip -> [DUT 0] Read block(0xbfc7fe00) fail\n",
       {{0xFA, kSettingsSector}}},
      {"write",
       Refused("0xFB"),
       "MPTestOperation::WriteSettingToSip -> [DUT 0] Write block(0xbfc7fe00) fail\n",
       {{0xFA, kSettingsSector}, {0xFB, kSettingsSector}}},
      {"read back",
       Refused("0xFA", 2),
       "MPTestOperation::WriteSettingToSip -> [DUT 0] Read block(0xbfc7fe00) fail\n",
       {{0xFA, kSettingsSector}, {0xFB, kSettingsSector}, {0xFA, kSettingsSector}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindNvme(kEaDrive);
    const std::vector<BYTE> before = Memory(kSettingsSector, 512);
    AddFault(c.fault);
    EXPECT_EQ(Operation().WriteSettingToSip(), 0);
    EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Set Flash Type  -> Fail");
    EXPECT_TRUE(Logged(c.line));
    EXPECT_EQ(BlockCommands(VendorCommands()), c.blocks);
    sim::Machine::Current().GetFaults().Clear();
    if (c.blocks.size() == 1) {
      EXPECT_EQ(Memory(kSettingsSector, 512), before);
    }
  }
}

TEST_F(DriveTest, WriteSettingToEfuseBurnsTheFlashTypeAtIndexFour) {
  LoadConfig({"[TEST_PARAMETER]", "PROGRAM_EFUSE=1", "[FW_SECTION]", "0x000_1_SmartInfo=1"});
  NandFlashConfig::FlashTypeValue = kFlashType;
  BindNvme(kFullDrive);
  ASSERT_EQ(Operation().WriteSettingToEfuse(), 1);
  EXPECT_EQ(std::wstring(Operation().m_szMessage), L"-- Step 00 -- Set Flash Type  -> Pass");
  EXPECT_TRUE(Logged("MPTestOperation::WriteSettingToEfuse -> [DUT 0] ProgramEfuse: 1\n"));
  {
    const DriveSession session(&Drive());
    DWORD value = 0;
    ASSERT_EQ(Drive().ReadEfuse(4, &value), 1);
    EXPECT_EQ(value, kFlashType);
  }
  AddFault(Refused("0xFB"));
  EXPECT_EQ(Operation().WriteSettingToEfuse(), 0);
  EXPECT_EQ(std::wstring(Operation().m_szMessage),
            L"-- Step 00 -- Set Flash Type  -> Write efuse(4) fail");
}

TEST_F(DriveTest, GenNewRomConfigValueFromStrapGeometryAndConfiguration) {
  struct Case {
    const char* name;
    const char* drive;          // its strap register
    const char* addressCycles;  // TEST_PARAMETER ADDRESS_CYCLE, or none
    const char* vendor;         // FW_SECTION FlashVendorNum, or none
    DWORD expected;
  };
  // Page shift 9 (512 pages a block) in bits 8-11 throughout.
  const Case cases[] = {
      // Strap 0xA0: bit 4 clear adds 0x10, bit 7 set means five cycles.
      {"strap 0xA0", kRomDrive, nullptr, nullptr, 0x5917},
      {"strap 0xA0, second vendor group", kRomDrive, nullptr, "0x041D2010", 0x46917},
      {"strap 0xA0, first vendor group", kRomDrive, nullptr, "0x041D7001", 0x6917},
      {"strap 0xA0, vendor not listed", kRomDrive, nullptr, "0x12345678", 0x5917},
      {"six cycles set", kRomDrive, "6", nullptr, 0x6917},
      {"five cycles set", kForcedDrive, "5", nullptr, 0x5907},
      {"another count adds nothing", kRomDrive, "7", nullptr, 0x0917},
      // Strap 0xB0: bit 4 set, five cycles.
      {"strap 0xB0", kFullDrive, nullptr, nullptr, 0x5907},
      // Strap 0x10: bit 7 clear means six cycles.
      {"strap 0x10", kForcedDrive, nullptr, "0x061D4012", 0x46907},
      // Every vendor of the two lists, whatever the cycles say.
      {"0x041D7002", kRomDrive, "5", "0x041D7002", 0x6917},
      {"0x041D7003", kRomDrive, "5", "0x041D7003", 0x6917},
      {"0x041D200F", kRomDrive, "5", "0x041D200F", 0x46917},
      {"0x041D2011", kRomDrive, "5", "0x041D2011", 0x46917},
      {"0x061D2012", kRomDrive, "5", "0x061D2012", 0x46917},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> config = {"[FW_SECTION]", "0x1A0_4_SYS_BANKMAPPING=0x01000000",
                                       "0x1A4_4_BlockNumPerLun=1000",
                                       "0x1A8_4_PageNumPerBlock=512"};
    if (c.vendor != nullptr) config.push_back(std::string("0x1B0_4_FlashVendorNum=") + c.vendor);
    if (c.addressCycles != nullptr) {
      config.push_back("[TEST_PARAMETER]");
      config.push_back(std::string("ADDRESS_CYCLE=") + c.addressCycles);
    }
    LoadConfig(config);
    BindNvme(c.drive);
    EXPECT_EQ(Operation().GenNewRomConfigValue(), c.expected);
  }
}

TEST_F(DriveTest, GenNewRomConfigValueWithoutItsDrive) {
  BindNvme(kRomDrive);
  AddFault(Refused("0xFA"));
  // The strap register cannot be read: the base value alone.
  EXPECT_EQ(Operation().GenNewRomConfigValue(), 7u);
  EXPECT_TRUE(Logged("MPTestOperation::GenNewRomConfigValue [DUT 0] Read reg 0xff501018 fail\n"));
  Drive().m_devInst = 0;
  EXPECT_EQ(Operation().GenNewRomConfigValue(), 0u);
  EXPECT_TRUE(Logged("MPTestOperation::GenNewRomConfigValue [DUT 0] Open device fail\n"));
}

}  // namespace
}  // namespace drive_test
