// The QC1600's SPI steps on its drives: the LLF mode with the mode
// register's bits 5-7, the SPI image after the NOR's four quarters are
// erased, the four settings words, the download tag and settings cleared
// or checked; a fault at each step.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Messages.h"
#include "NandFlashConfig.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

using qc1300_test::Bytes;
using qc1300_test::RefusedVendor;
using qc1300_test::WordAt;

constexpr DWORD kWindow = 0xBFC40000;
constexpr DWORD kSector = 0xBFC7FE00;

class Qc1600Spi : public Qc1600Test {
 protected:
  // Binds `disk` with a sentinel block in the NOR's third quarter.
  void Prepare(DWORD disk, std::size_t imageLength) {
    Bind(disk);
    image_ = Bytes(imageLength, static_cast<int>(disk));
    WriteFile("pkg/QC1600.bin", image_);
    WriteBlocks(0xBFC60000, std::vector<BYTE>(512, 0x5A));
    Mark();
  }
  // The settings words of the configuration: flash type, mapping and
  // low power.
  void LoadSettings(DWORD lowPower) {
    LoadConfig({"[TEST_PARAMETER]", "LOW_POWER=" + std::to_string(lowPower), "[FW_SECTION]",
                "0x000_4_FLASHTYPE=0x12345675", "0x00C_4_SYS_BANKMAPPING=0x01302006",
                "0x010_4_FlashVendorNum=0x4163006"});
    NandFlashConfig::FlashTypeValue = 0x12345675;
  }
  std::string image_;
};

TEST_F(Qc1600Spi, SwitchSetsModeBitsAndReleasesTheNor) {
  Bind(kLockedQc1600Disk);
  ASSERT_TRUE(Drive().DeviceOpen());
  EXPECT_FALSE(Drive().DeviceEraseNor(1));
  (void)Drive().DeviceClose();
  const DWORD before = Register(0xFF501020);
  ASSERT_EQ(Qc1600().SwitchToLlfMode(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Switch To Llf Mode  ->   Pass");
  EXPECT_EQ(Register(0xFF501020), before | 0xE0);
  EXPECT_TRUE(Logged("MPTestOperationQC1600Sata::SwitchToLlfMode -> [DUT 0] PatchValue = 0x" + [&] {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", before | 0xE0);
    return std::string(hex);
  }() + "\n"));
  ASSERT_TRUE(Drive().DeviceOpen());
  EXPECT_TRUE(Drive().DeviceEraseNor(1));
  (void)Drive().DeviceClose();
}

TEST_F(Qc1600Spi, SwitchFaults) {
  const std::pair<nlohmann::json, const char*> cases[] = {
      {RefusedVendor(0xFA, 4), "-- Step 00 -- Switch To Llf Mode  ->   Read reg(0xff501020) fail"},
      {RefusedVendor(0xFB, 1), "-- Step 00 -- Switch To Llf Mode  ->   Write reg(0xff501020) fail"},
  };
  for (const auto& [fault, text] : cases) {
    Bind(kQc1600Disk);
    // The pins set already: the step reads three of them, writes none.
    (void)Qc1600().SetLlfModePins();
    AddFault(fault);
    EXPECT_EQ(Qc1600().SwitchToLlfMode(), 0);
    EXPECT_EQ(Text(), text);
  }
}

// A 1000-byte image: padded with zeros, the tag set, everything else of
// the NOR erased (quarters 1-4).
TEST_F(Qc1600Spi, DownloadWritesTheImageAfterTheFourQuarters) {
  Prepare(kQc1600Disk, 1000);
  ASSERT_EQ(Qc1600().DownloadSpi(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Download Spi  -> Pass");
  const std::vector<BYTE> nor = ReadBlocks(kWindow, 3);
  EXPECT_EQ(std::string(nor.begin(), nor.begin() + 1000), image_);
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + 1000, nor.begin() + 1024), std::vector<BYTE>(24, 0));
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + 1024, nor.end()), std::vector<BYTE>(512, 0xFF));
  EXPECT_EQ(ReadBlocks(0xBFC60000), std::vector<BYTE>(512, 0xFF));
  const std::vector<BYTE> sector = ReadBlocks(kSector);
  EXPECT_EQ(WordAt(sector, 0x1FC), 0xAA55AA55u);
  EXPECT_EQ(WordAt(sector, 0x1E0), 0xFFFFFFFFu);
  // Four quarter erases, then the image's two blocks and the tag's.
  std::vector<DWORD> erases;
  for (const qc1300_test::AtaCommand& c : AtaCommands()) {
    if (c.command == qc1300_test::kAtaVendorControl && (c.features & 0xFF) == 0)
      erases.push_back(c.count);
  }
  EXPECT_EQ(erases, (std::vector<DWORD>{1, 2, 3, 4}));
}

// Whether the host writes it (QC1600) or the controller programs it from
// RAM (QC1800), the SPI image ends below the settings sector.
TEST_F(Qc1600Spi, TheLongestImageEndsBelowTheSettingsSector) {
  const qc1300_test::SpiBoundRow rows[] = {{"Qc1600ByTheHost", kQc1600Disk, false, "Pass"},
                                           {"Qc1800FromRam", kQc1800Disk, true, "Pass1"}};
  for (const qc1300_test::SpiBoundRow& row : rows) {
    ExpectSpiImageBound(row, [&] {
      Prepare(row.disk, 512);
      Operation().m_nDlSpiRetry = 1;
      Dialog().RomCodeCrc = 0x600D1800;
    });
  }
}

TEST_F(Qc1600Spi, DownloadFaults) {
  const std::pair<nlohmann::json, const char*> cases[] = {
      {RefusedVendor(0xFC, 2), "-- Step 00 -- Download Spi  -> Erase nor flash fail"},
      {RefusedVendor(0xFB, 2), "-- Step 00 -- Download Spi  -> Write block(0xbfc40200) fail"},
      {RefusedVendor(0xFA, 1), "-- Step 00 -- Download Spi  -> Read block(0xbfc40000) fail"},
      {RefusedVendor(0xFA, 3), "-- Step 00 -- Download Spi  -> Read block(0xbfc7fe00) fail"},
      {RefusedVendor(0xFB, 3), "-- Step 00 -- Download Spi  -> Write block(0xbfc7fe00) fail"},
  };
  for (const auto& [fault, text] : cases) {
    SCOPED_TRACE(text);
    Prepare(kQc1600Disk, 1000);
    AddFault(fault);
    EXPECT_EQ(Qc1600().DownloadSpi(), 0);
    EXPECT_EQ(Text(), text);
    ClearFaults();
  }
  Prepare(kQc1600Disk, 1000);
  std::filesystem::remove(Folder() / "pkg/QC1600.bin");
  EXPECT_EQ(Qc1600().DownloadSpi(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Download Spi  -> Check file(T:\\pkg\\QC1600.bin) fail");
}

// The QC1600's download begins its step before it looks at the image, the
// QC1400's and the QC1800's (by the controller) only once the drive is
// open: a missing image posts the step's progress on the first alone. A
// download that passes begins and ends its step once, whichever the class.
TEST_F(Qc1600Spi, DownloadBeginsItsStepWhereItsClassSays) {
  struct Case {
    const char* name;
    DWORD disk;
    std::function<std::unique_ptr<MPTestOperationQC1300Sata>()> make;  // null: the disk's class
    std::function<BOOL(MPTestOperationQC1300Sata&)> download;
    const char* file;
    std::vector<UINT> postsWithoutImage;
  };
  const auto hostDownload = [](MPTestOperationQC1300Sata& o) { return o.DownloadSpi(); };
  const Case cases[] = {
      {"QC1600", kQc1600Disk, nullptr, hostDownload, "QC1600.bin", {WM_UPDATE_PROGRESS}},
      {"QC1400",
       kQc1600Disk,
       [] { return std::make_unique<MPTestOperationQC1400Sata>(); },
       hostDownload,
       "QC1400.bin",
       {}},
      {"QC1800 by the controller",
       kQc1800Disk,
       nullptr,
       [](MPTestOperationQC1300Sata& o) { return o.DownloadSpiNew(); },
       "QC1800.bin",
       {}},
  };
  // The step's progress and end posts since the last look.
  const auto stepPosts = [] {
    std::vector<UINT> posts;
    for (const auto& post : TakePosts()) {
      if (post.message == WM_UPDATE_PROGRESS || post.message == WM_STEP_END)
        posts.push_back(post.message);
    }
    return posts;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(c.disk, c.make ? c.make() : nullptr);
    Operation().m_nDlSpiRetry = 1;
    Dialog().RomCodeCrc = 0x600D1800;
    std::filesystem::remove(Folder() / "pkg" / c.file);
    (void)TakePosts();
    EXPECT_EQ(c.download(Operation()), 0);
    EXPECT_EQ(Text(), std::string("-- Step 00 -- Download Spi  -> Check file(T:\\pkg\\") + c.file +
                          ") fail");
    EXPECT_EQ(stepPosts(), c.postsWithoutImage);
    WriteFile(std::string("pkg/") + c.file, Bytes(1000, 7));
    ASSERT_EQ(c.download(Operation()), 1) << Text();
    EXPECT_EQ(stepPosts(), (std::vector<UINT>{WM_UPDATE_PROGRESS, WM_STEP_END}));
  }
}

// Flash type, mapping, ROM word and low power at 0x1E0, 0x1E4, 0x1F0 and
// 0x1F8; the tag and the other bytes kept.
TEST_F(Qc1600Spi, SettingsWordsInTheRomSector) {
  Prepare(kQc1600Disk, 1000);
  ASSERT_EQ(Qc1600().DownloadSpi(), 1) << Text();
  LoadSettings(0x2A);
  ASSERT_EQ(Qc1600().WriteSettingToSip(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Pass");
  const std::vector<BYTE> sector = ReadBlocks(kSector);
  EXPECT_EQ(WordAt(sector, 0x1E0), 0x12345675u);
  EXPECT_EQ(WordAt(sector, 0x1E4), 0x01302006u);
  EXPECT_EQ(WordAt(sector, 0x1F0), Qc1600().GenNewRomConfigValue());
  EXPECT_EQ(WordAt(sector, 0x1F8), 0x2Au);
  EXPECT_EQ(WordAt(sector, 0x1FC), 0xAA55AA55u);
  EXPECT_EQ(WordAt(sector, 0x1E8), 0xFFFFFFFFu);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1600Sata::WriteSettingToSip -> [DUT 0] SPI tag: 0x12345675 "
             "0x01302006 0x" +
             [&] {
               char hex[16];
               std::snprintf(hex, sizeof hex, "%08x", Qc1600().GenNewRomConfigValue());
               return std::string(hex);
             }() +
             "\n"));
}

// A configuration without LOW_POWER puts -1 into the low-power word.
TEST_F(Qc1600Spi, LowPowerWordWithoutItsSetting) {
  Prepare(kQc1600Disk, 1000);
  SetRegister(kSector + 0x1F8, 0x2A);
  LoadConfig(
      {"[FW_SECTION]", "0x000_4_FLASHTYPE=0x12345675", "0x00C_4_SYS_BANKMAPPING=0x01302006"});
  NandFlashConfig::FlashTypeValue = 0x12345675;
  ASSERT_EQ(Qc1600().WriteSettingToSip(), 1) << Text();
  EXPECT_EQ(WordAt(ReadBlocks(kSector), 0x1F8), 0xFFFFFFFFu);
}

// A sector that could not be read is never written back.
TEST_F(Qc1600Spi, SettingsWriterStopsAtItsFirstFailure) {
  Bind(kRomQc1600Disk);
  LoadSettings(1);
  Mark();
  // The mode check reads once; the sector's read is the next.
  AddFault(RefusedVendor(0xFA, 3));
  EXPECT_EQ(Qc1600().WriteSettingToSip(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Fail");
  EXPECT_EQ(GoodVendorCommands(qc1300_test::kAtaVendorWrite), 0);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1600Sata::WriteSettingToSip -> [DUT 0] Read "
             "block(0xbfc7fe00) fail\n"))
      << testing::PrintToString(Lines());
}

struct ClearTagRow {
  const char* name;
  DWORD flashType;  // the words in the sector, their tags in bits 0-3
  DWORD mapping;
  bool cleared;
};

// In ROM mode the step clears the download tag and the settings only where
// the flash type carries its tag 5 and the mapping its tag 6: without both
// the SPI holds no settings of the flow, and the step passes without a
// write. Cleared, the tag, the flash type, the mapping and the ROM word go
// to 0 in that order; the low-power word stays.
TEST_F(Qc1600Spi, ClearTagOnlyWhereTheSettingsAreTagged) {
  const ClearTagRow rows[] = {
      {"neither tagged", 0xFFFFFFFF, 0xFFFFFFFF, false},
      {"flash type alone tagged", 0x12345675, 0xFFFFFFFF, false},
      {"mapping alone tagged", 0xFFFFFFFF, 0x01302006, false},
      {"both tagged", 0x12345675, 0x01302006, true},
  };
  for (const ClearTagRow& row : rows) {
    SCOPED_TRACE(row.name);
    Bind(kRomQc1600Disk);
    std::vector<BYTE> before(512, 0xFF);
    const auto put = [&before](std::size_t offset, DWORD value) {
      for (int i = 0; i < 4; ++i) before[offset + i] = static_cast<BYTE>(value >> (8 * i));
    };
    put(0x1E0, row.flashType);
    put(0x1E4, row.mapping);
    put(0x1F0, 0xFFFFFFF7);
    put(0x1F8, 0x2A);
    put(0x1FC, 0xAA55AA55);
    WriteBlocks(kSector, before);
    Mark();
    ASSERT_EQ(Qc1600().ClearSpiDlTag(), 1) << Text();
    EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Pass");
    std::vector<ULONGLONG> written;
    for (const qc1300_test::AtaCommand& c : AtaCommands()) {
      if (c.command == qc1300_test::kAtaVendorWrite) written.push_back(c.lba);
    }
    const std::vector<BYTE> after = ReadBlocks(kSector);
    if (!row.cleared) {
      EXPECT_EQ(written, std::vector<ULONGLONG>());
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(written, (std::vector<ULONGLONG>{0xBFC7FFFC, 0xBFC7FFE0, 0xBFC7FFE4, 0xBFC7FFF0}));
    for (const DWORD offset : {0x1E0u, 0x1E4u, 0x1F0u, 0x1FCu})
      EXPECT_EQ(WordAt(after, offset), 0u);
    EXPECT_EQ(WordAt(after, 0x1F8), 0x2Au);
  }
}

TEST_F(Qc1600Spi, ClearTagFaults) {
  Prepare(kRomQc1600Disk, 1000);
  LoadSettings(0x2A);
  ASSERT_EQ(Qc1600().WriteSettingToSip(), 1) << Text();
  // Mode read, two word reads; then the tag's write. In EA mode the words
  // are cleared without a look.
  AddFault(RefusedVendor(0xFB, 1));
  EXPECT_EQ(Qc1600().ClearSpiDlTag(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Write reg(0xbfc7fffc) fail");
  ClearFaults();
  AddFault(RefusedVendor(0xFA, 2));
  EXPECT_EQ(Qc1600().ClearSpiDlTag(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Read reg(0xbfc7ffe0) fail");
  ClearFaults();
  Bind(kQc1600Disk);
  AddFault(RefusedVendor(0xFB, 1));
  EXPECT_EQ(Qc1600().ClearSpiDlTag(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Write reg(0xa003fffc) fail");
}

TEST_F(Qc1600Spi, CheckTagAgainstTheConfiguration) {
  Prepare(kQc1600Disk, 1000);
  LoadSettings(0x2A);
  ASSERT_EQ(Qc1600().WriteSettingToSip(), 1) << Text();
  // FlashVendorNum 0x4163006 sets bit 16 of the golden ROM word.
  const DWORD rom = Qc1600().GenNewRomConfigValue();
  struct Case {
    DWORD romInSpi;
    int changed;
  };
  const Case cases[] = {{rom | 0x10000, 0}, {0x00000007, 1}, {0xFFFFFFF6, 0}};
  const DWORD tag = Register(kSector + 0x1FC);
  for (const Case& c : cases) {
    SetRegister(kSector + 0x1F0, c.romInSpi);
    Qc1600().m_bSpiTagChanged = 7;
    platform::debug::ClearCaptured();
    ASSERT_EQ(Qc1600().CheckSpiTag(), 1) << Text();
    EXPECT_EQ(Qc1600().m_bSpiTagChanged, c.changed) << std::hex << c.romInSpi;
    EXPECT_EQ(Text(), "-- Step 00 -- Check Device Setting  -> Pass");
    // The words read, the configuration's, and the result.
    char lines[3][128];
    (void)std::snprintf(lines[0], sizeof lines[0], "In SPI 0x12345675 0x01302006 0x%08x 0x%08x\n",
                        c.romInSpi, tag);
    (void)std::snprintf(lines[1], sizeof lines[1], "Golden 0x12345675 0x01302006 0x%08x\n",
                        rom | 0x10000);
    (void)std::snprintf(lines[2], sizeof lines[2], "SPI tag: %d\n", c.changed);
    for (const char* line : lines) {
      EXPECT_TRUE(Logged(std::string("MPTestOperationQC1600Sata::CheckSpiTag -> [DUT 0] ") + line))
          << line << testing::PrintToString(Lines());
    }
  }
}

}  // namespace
}  // namespace qc1600_test
