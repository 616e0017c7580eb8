// The QC1400's SPI steps on its drives: the image after NOR sectors 1-4
// were erased between the SPI controller's prepare and finish, the burst
// write bit, the tag; an image that reaches the settings sector refused
// before any erase; the settings words (low power at 0x1F8) followed by the
// end marker, and nothing written after a failed read; the tag cleared by
// the four erases; a fault at each step.
#include <filesystem>
#include <string>
#include <vector>

#include "NandFlashConfig.h"
#include "qc1400_fixture.h"

namespace qc1300_test {
namespace {

constexpr DWORD kWindow = 0xBFC40000;
constexpr DWORD kSector = 0xBFC7FE00;

class Qc1400Spi : public Qc1400Test {
 protected:
  // Binds `disk` with its NOR erased and "QC1400.bin" of `length` bytes in
  // the package.
  void Prepare(DWORD disk, std::size_t length) {
    Bind(disk);
    image_ = Bytes(length, static_cast<int>(length % 251));
    WriteFile("pkg/QC1400.bin", image_);
    ASSERT_TRUE(Drive().DeviceOpen());
    ASSERT_TRUE(Drive().DeviceEraseNor(0));
    (void)Drive().DeviceClose();
    Mark();
  }
  // The NOR erase controls since the mark: their modes.
  [[nodiscard]] std::vector<DWORD> Erases() const {
    std::vector<DWORD> modes;
    for (const AtaCommand& c : AtaCommands()) {
      if (c.command == kAtaVendorControl && (c.features & 0xFF) == 0 && c.ok)
        modes.push_back(c.count);
    }
    return modes;
  }
  // Fills the whole NOR with `byte` through the window.
  void FillNor(BYTE byte) {
    const std::vector<BYTE> block(512, byte);
    ASSERT_TRUE(Drive().DeviceOpen());
    for (DWORD at = kWindow; at < kWindow + 0x40000; at += 512)
      ASSERT_TRUE(Drive().DeviceWriteBlk(at, 1, 512, block.data()));
    (void)Drive().DeviceClose();
  }
  std::string image_;
};

TEST_F(Qc1400Spi, DownloadErasesFourSectorsThenWritesImageAndTag) {
  Prepare(kX8Disk, 1000);
  ASSERT_EQ(Q().DownloadSpi(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Download Spi  -> Pass");
  EXPECT_EQ(Erases(), (std::vector<DWORD>{1, 2, 3, 4}));
  const std::vector<BYTE> nor = ReadBlocks(kWindow, 3);
  EXPECT_EQ(std::string(nor.begin(), nor.begin() + 1000), image_);
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + 1000, nor.begin() + 1024), std::vector<BYTE>(24, 0));
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + 1024, nor.end()), std::vector<BYTE>(512, 0xFF));
  const std::vector<BYTE> sector = ReadBlocks(kSector);
  EXPECT_EQ(WordAt(sector, 0x1FC), 0xAA55AA55u);
  EXPECT_EQ(WordAt(sector, 0x1F8), 0xFFFFFFFFu);
  // The burst-write register: bit 0 cleared by the preparation, bit 1 set
  // before the data.
  EXPECT_EQ(Register(0xFF501198) & 3u, 2u);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1400Sata::DownloadSpi [DUT 0] File path: "
             "T:\\pkg\\QC1400.bin\n"));
}

// Sectors 1-4 are the NOR's four 64 KiB quarters: the download leaves no
// byte of an earlier image.
TEST_F(Qc1400Spi, DownloadLeavesNothingOfAnEarlierImage) {
  Prepare(kX8Disk, 512);
  FillNor(0x5A);
  ASSERT_EQ(Q().DownloadSpi(), 1) << Text();
  std::vector<BYTE> nor;
  for (DWORD at = kWindow; at < kSector; at += 0x8000) {
    const std::vector<BYTE> piece = ReadBlocks(at, 0x40);
    nor.insert(nor.end(), piece.begin(), piece.end());
  }
  ASSERT_EQ(nor.size(), 0x40000u);
  EXPECT_EQ(std::string(nor.begin(), nor.begin() + 512), image_);
  EXPECT_EQ(std::count(nor.begin() + 512, nor.begin() + 0x3FE00, BYTE{0xFF}), 0x3FE00 - 512);
}

// Without an image the drive is not asked; an image ends below the
// settings sector.
TEST_F(Qc1400Spi, ImageReachingTheSettingsSectorIsRefusedBeforeTheErase) {
  Prepare(kX8Disk, 512);
  std::filesystem::remove(Folder() / "pkg" / "QC1400.bin");
  EXPECT_EQ(Q().DownloadSpi(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Download Spi  -> Check file(T:\\pkg\\QC1400.bin) fail");
  EXPECT_EQ(AtaCommands().size(), 0u);
  ExpectSpiImageBound({"Qc1400", kX8Disk, false, "Pass"}, [&] { Prepare(kX8Disk, 512); });
}

TEST_F(Qc1400Spi, DownloadFaultAtEachStep) {
  struct Case {
    const char* name;
    nlohmann::json fault;
    const char* text;
    std::vector<DWORD> erases;
  };
  // Which write puts the first image block, and which read reads back the
  // tag sector, counted in a run without faults.
  Prepare(kX8Disk, 1000);
  ASSERT_EQ(Q().DownloadSpi(), 1);
  int firstBlockWrite = 0;
  int tagSectorRead = 0;
  int writes = 0;
  int reads = 0;
  for (const AtaCommand& command : AtaCommands()) {
    if (command.command == kAtaVendorWrite) ++writes;
    if (command.command == kAtaVendorRead) ++reads;
    if (command.command == kAtaVendorWrite && command.lba == kWindow && firstBlockWrite == 0)
      firstBlockWrite = writes;
    if (command.command == kAtaVendorRead && command.lba == kSector && tagSectorRead == 0)
      tagSectorRead = reads;
  }
  ASSERT_NE(firstBlockWrite, 0);
  ASSERT_NE(tagSectorRead, 0);
  const Case cases[] = {
      {"preparation", RefusedVendor(kAtaVendorRead), "Erase nor flash fail", {}},
      {"third erase", RefusedVendor(kAtaVendorControl, 3), "Erase nor flash fail", {1, 2}},
      // The finish's write (the preparation writes six words first): the
      // erases done, no image written.
      {"finish", RefusedVendor(kAtaVendorWrite, 7), "Erase nor flash fail", {1, 2, 3, 4}},
      {"first block write",
       RefusedVendor(kAtaVendorWrite, firstBlockWrite),
       "Write block(0xbfc40000) fail",
       {1, 2, 3, 4}},
      {"first block read back",
       RefusedVendor(kAtaVendorRead, tagSectorRead - 2),
       "Read block(0xbfc40000) fail",
       {1, 2, 3, 4}},
      {"tag sector read",
       RefusedVendor(kAtaVendorRead, tagSectorRead),
       "Read block(0xbfc7fe00) fail",
       {1, 2, 3, 4}},
      {"tag sector write",
       RefusedVendor(kAtaVendorWrite, firstBlockWrite + 2),
       "Write block(0xbfc7fe00) fail",
       {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(kX8Disk, 1000);
    AddFault(c.fault);
    EXPECT_EQ(Q().DownloadSpi(), 0);
    EXPECT_EQ(Text(), std::string("-- Step 00 -- Download Spi  -> ") + c.text);
    EXPECT_EQ(Erases(), c.erases);
    ClearFaults();
  }
}

class Qc1400Settings : public Qc1400Spi {
 protected:
  void SetUp() override {
    Qc1400Spi::SetUp();
    NandFlashConfig::FlashTypeValue = 0x00018A25;
  }
  void Config(bool withLowPower) {
    std::vector<std::string> lines = {"[FW_SECTION]", "0x000_4_FLASHTYPE=0",
                                      "0x00C_4_SYS_BANKMAPPING=0x01020304"};
    if (withLowPower) lines.insert(lines.begin(), {"[TEST_PARAMETER]", "LOW_POWER=0x5"});
    LoadConfig(lines);
  }
};

// Type, mapping and low power at 0x1E0, 0x1E4 and 0x1F8 (no LOW_POWER:
// all ones), the rest of the sector kept, then the end marker; in EA mode
// too.
TEST_F(Qc1400Settings, WordsThenTheEndMarker) {
  struct Case {
    const char* name;
    bool withLowPower;
    DWORD disk;
  };
  // The ROM code's addresses whatever code the drive runs.
  const Case cases[] = {
      {"ROM code", true, kX8Disk}, {"no LOW_POWER", false, kX8Disk}, {"EA mode", true, kEaDisk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool withLowPower = c.withLowPower;
    Config(withLowPower);
    Prepare(c.disk, 600);
    Operation().m_bEaMode = c.disk == kEaDisk ? 1 : 0;
    const DWORD tag = 0xAA55AA55;
    const DWORD other = 0x0BADF00D;
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceWriteReg(0xBFC7FFFC, 4, &tag) &&
                Drive().DeviceWriteReg(0xBFC7FFE8, 4, &other));
    (void)Drive().DeviceClose();
    Mark();
    ASSERT_EQ(Q().WriteSettingToSip(), 1) << Text();
    EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Pass");
    // The marker goes last, after the sector was written and compared.
    const auto commands = AtaCommands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), (AtaCommand{kAtaVendorWrite, 0, 4, 0xBFC7FFF4, true}));
    const std::vector<BYTE> sector = ReadBlocks(kSector);
    EXPECT_EQ(WordAt(sector, 0x1E0), 0x00018A25u);
    EXPECT_EQ(WordAt(sector, 0x1E4), 0x01020304u);
    EXPECT_EQ(WordAt(sector, 0x1E8), other);
    EXPECT_EQ(WordAt(sector, 0x1F8), withLowPower ? 0x5u : 0xFFFFFFFFu);
    EXPECT_EQ(WordAt(sector, 0x1FC), tag);
    EXPECT_EQ(std::vector<BYTE>(sector.begin() + 0x1F4, sector.begin() + 0x1F8),
              (std::vector<BYTE>{0x33, 0x66, 0x66, 0x33}));
  }
}

// The first failure ends the step with text 105: a sector that did not read
// is never written, and no marker follows.
TEST_F(Qc1400Settings, StopsAtItsFirstFailure) {
  struct Case {
    const char* name;
    DWORD opcode;
    int nth;
    int writes;
  };
  const Case cases[] = {{"read", kAtaVendorRead, 1, 0},
                        {"write", kAtaVendorWrite, 1, 0},
                        {"read back", kAtaVendorRead, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Config(true);
    Prepare(kX8Disk, 600);
    AddFault(RefusedVendor(c.opcode, c.nth));
    EXPECT_EQ(Q().WriteSettingToSip(), 0);
    EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Fail");
    int writes = 0;
    for (const AtaCommand& command : AtaCommands()) {
      if (command.command == kAtaVendorWrite && command.ok) ++writes;
    }
    EXPECT_EQ(writes, c.writes);
    ClearFaults();
    // No end marker.
    EXPECT_EQ(WordAt(ReadBlocks(kSector), 0x1F4), 0xFFFFFFFFu);
  }
}

// The tag and the settings words go with NOR sectors 1-4; a failed erase
// ends the step there.
TEST_F(Qc1400Spi, ClearSpiDlTagErasesTheFourSectors) {
  Prepare(kX8Disk, 512);
  FillNor(0x00);
  ASSERT_EQ(Q().ClearSpiDlTag(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Pass");
  EXPECT_EQ(Erases(), (std::vector<DWORD>{1, 2, 3, 4}));
  const std::vector<BYTE> sector = ReadBlocks(kSector);
  EXPECT_EQ(std::count(sector.begin(), sector.end(), BYTE{0xFF}), 512);

  Prepare(kX8Disk, 512);
  FillNor(0x00);
  Mark();
  AddFault(RefusedVendor(kAtaVendorControl, 2));
  EXPECT_EQ(Q().ClearSpiDlTag(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Erase nor flash fail");
  EXPECT_EQ(Erases(), (std::vector<DWORD>{1}));
  ClearFaults();
  // The last quarter, with the settings sector, stays.
  EXPECT_EQ(WordAt(ReadBlocks(kSector), 0x1FC), 0u);
}

// Edition A takes the SPI flash as present, without asking the drive.
TEST_F(Qc1400Test, CheckSpiExistTakesTheSpiAsPresent) {
  Bind(kX8Disk);
  Mark();
  platform::debug::ClearCaptured();
  Q().m_bSpiExist = 0;
  Q().CheckSpiExist();
  EXPECT_EQ(Q().m_bSpiExist, 1);
  EXPECT_TRUE(AtaCommands().empty());
  EXPECT_TRUE(Logged("MPTestOperationQC1400Sata::CheckSpiExist -> [DUT 0] bSpiExist = 1\n"));
}

}  // namespace
}  // namespace qc1300_test
