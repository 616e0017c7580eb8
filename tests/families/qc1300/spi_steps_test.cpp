// The QC1300 SPI steps on the line's drives: the SPI image into the NOR
// with its padding and tag after the SPI controller's preparation, an image
// too long for the window, the MDIO patch, the NOR's release, the LLF tag,
// the settings words in the SPI sector and in efuse; a fault at each step.
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "qc1300_fixture.h"

namespace qc1300_test {
namespace {

constexpr DWORD kWindow = 0xBFC40000;
constexpr DWORD kSector = 0xBFC7FE00;

std::string Text(const MPTestOperation& operation) {
  return platform::ToUtf8(operation.m_szMessage);
}

// The SPI controller's registers the download's preparation sets: the
// SPI control word, burst write, SPIC enable and SPIC control.
constexpr DWORD kPreparedRegisters[] = {0xFF501058, 0xFF501198, 0xBFC80008, 0xBFC80000};

class Qc1300Spi : public Qc1300Test {
 protected:
  // The NOR and the preparation's registers as the test found them on
  // each disk it prepared, as a power-on leaves them: put back for the
  // tests after.
  void TearDown() override {
    PutBackKeptNors();
    for (const auto& [disk, words] : found_) {
      Bind(disk);
      ASSERT_TRUE(Drive().DeviceOpen());
      for (std::size_t i = 0; i < std::size(kPreparedRegisters); ++i) {
        EXPECT_TRUE(Drive().DeviceWriteReg(kPreparedRegisters[i], 4, &words[i]));
      }
      (void)Drive().DeviceClose();
    }
    Qc1300Test::TearDown();
  }
  // Binds `disk` with its NOR erased and open to the host, the image
  // "QC1300.bin" of `length` bytes in the package.
  void Prepare(DWORD disk, std::size_t length) {
    KeepNor(disk);
    if (found_.find(disk) == found_.end()) {
      std::vector<DWORD>& words = found_[disk];
      for (const DWORD address : kPreparedRegisters) words.push_back(Register(address));
    }
    image_ = Bytes(length, static_cast<int>(disk));
    WriteFile("pkg/QC1300.bin", image_);
    ASSERT_TRUE(Drive().DeviceOpen());
    ASSERT_TRUE(Drive().DeviceLockNor(0));
    ASSERT_TRUE(Drive().DeviceEraseNor(0));
    (void)Drive().DeviceClose();
    Mark();
  }
  DWORD Register(DWORD address) {
    DWORD value = 0xDEADBEEF;
    EXPECT_TRUE(Drive().DeviceOpen());
    EXPECT_TRUE(Drive().DeviceReadReg(address, 4, &value));
    (void)Drive().DeviceClose();
    return value;
  }
  // Whether the drive erased the NOR (vendor control 00h) since the mark.
  bool Erased() const {
    for (const AtaCommand& c : AtaCommands()) {
      if (c.command == kAtaVendorControl && (c.features & 0xFF) == 0 && c.ok) return true;
    }
    return false;
  }
  std::string image_;
  std::map<DWORD, std::vector<DWORD>> found_;
};

// A 1000-byte image: two blocks, the second padded with zeros; the tag at
// the sector's end; the SPI controller left as the preparation set it and
// the host access given back by the finish.
TEST_F(Qc1300Spi, DownloadWritesPaddedImageAndTagAfterThePreparation) {
  Prepare(kSpiDisk, 1000);
  ASSERT_EQ(Operation().DownloadSpi(), 1) << Text(Operation());
  EXPECT_EQ(Text(Operation()), "-- Step 00 -- Download Spi  -> Pass");
  const std::vector<BYTE> nor = ReadBlocks(kWindow, 3);
  EXPECT_EQ(std::string(nor.begin(), nor.begin() + 1000), image_);
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + 1000, nor.begin() + 1024), std::vector<BYTE>(24, 0));
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + 1024, nor.end()), std::vector<BYTE>(512, 0xFF));
  const std::vector<BYTE> sector = ReadBlocks(kSector);
  EXPECT_EQ(WordAt(sector, 0x1FC), 0xAA55AA55u);
  EXPECT_EQ(WordAt(sector, 0x1E4), 0xFFFFFFFFu);
  EXPECT_EQ(Register(0xBFC80000) & 0x03000000u, 0x03000000u);
  EXPECT_EQ(Register(0xBFC80008) & 1u, 0u);
  EXPECT_EQ(Register(0xFF501198) & 1u, 0u);
  // Power-on 1Ch: access on (1Eh), mode 101b (16h), access off (14h), and
  // the finish's access on again.
  EXPECT_EQ(Register(0xFF501058), 0x16u);
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1300Sata::SpiDownloadPrepare -> SPIC En before write: 0x00000001\n"));
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1300Sata::SpiDownloadPrepare -> SPIC ctrl after write: 0x03000000\n"));
}

// On each edition, by the host and (edition C) through the controller's
// RAM, the SPI image ends below the settings sector.
TEST_F(Qc1300Spi, TheLongestImageEndsBelowTheSettingsSector) {
  const SpiBoundRow rows[] = {
      {"A", kSpiDisk, false, "Pass"},
      {"B", kEditionBDisk, false, "Pass"},
      {"C", kEditionCDisk, false, "Pass"},
      {"CThroughRam", kEditionCDisk, true, "Pass1"},
  };
  for (const SpiBoundRow& row : rows) ExpectSpiImageBound(row, [&] { Prepare(row.disk, 512); });
}

// A fault at each place of the download with the text it shows; none
// passes, and a failed preparation never erases.
TEST_F(Qc1300Spi, DownloadFaultAtEachStep) {
  struct Case {
    const char* name;
    DWORD opcode;
    int nth;
    const char* text;
    bool erased;
  };
  // The 1000-byte image: prepare reads 7 and writes 6 words; each block one
  // write and one read; the tag a read, a write and a read; the finish a
  // read and a write.
  const Case cases[] = {
      {"SpiControlRead", kAtaVendorRead, 1, "Erase nor flash fail", false},
      {"SpiControlWrite", kAtaVendorWrite, 2, "Erase nor flash fail", false},
      {"BurstWriteReadBack", kAtaVendorRead, 3, "Erase nor flash fail", false},
      {"SpicControlWrite", kAtaVendorWrite, 6, "Erase nor flash fail", false},
      {"Erase", kAtaVendorControl, 1, "Erase nor flash fail", false},
      {"FirstBlockWrite", kAtaVendorWrite, 7, "Write SPI fail", true},
      {"SecondBlockRead", kAtaVendorRead, 9, "Read SPI fail", true},
      {"TagSectorRead", kAtaVendorRead, 10, "Read SPI fail", true},
      {"TagSectorWrite", kAtaVendorWrite, 9, "Write SPI fail", true},
      {"TagSectorReadBack", kAtaVendorRead, 11, "Read SPI fail", true},
      {"Finish", kAtaVendorWrite, 10, "Erase nor flash fail", true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Prepare(kSpiDisk, 1000);
    AddFault(RefusedVendor(each.opcode, each.nth));
    EXPECT_EQ(Operation().DownloadSpi(), 0);
    EXPECT_EQ(Text(Operation()), std::string("-- Step 00 -- Download Spi  -> ") + each.text);
    EXPECT_EQ(Erased(), each.erased);
    ClearFaults();
  }
}

// The preparation passes only when both bits 24 and 25 of the SPI
// controller's control word read back set: a controller that keeps either
// one clear fails it, and the NOR is not erased.
TEST_F(Qc1300Spi, PreparationNeedsBothControlBits) {
  struct Case {
    const char* name;
    DWORD stuck;  // bits of 0xBFC80000 that read 0
    BOOL result;
  };
  const Case cases[] = {{"Bit24Clear", 0x01000000, 0},
                        {"Bit25Clear", 0x02000000, 0},
                        {"OtherBitsClear", 0x00FFFFFF, 1}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Prepare(kSpiDisk, 600);
    AddFault({{"kind", "stuck_register_bits"}, {"address", "0xBFC80000"}, {"mask", each.stuck}});
    ASSERT_TRUE(Drive().DeviceOpen());
    EXPECT_EQ(Operation().SpiDownloadPrepare(), each.result);
    (void)Drive().DeviceClose();
    char after[96];
    (void)std::snprintf(after, sizeof after,
                        "MPTestOperationQC1300Sata::SpiDownloadPrepare -> SPIC ctrl after write: "
                        "0x%08x\n",
                        0x03000000u & ~each.stuck);
    EXPECT_TRUE(Logged(after)) << after;
    EXPECT_FALSE(Erased());
    ClearFaults();
  }
}

// A locked NOR keeps the SPI controller enabled: the preparation's check
// fails and nothing is erased; the release by the unlock code opens it.
TEST_F(Qc1300Spi, LockedNorFailsThePreparationUntilReleased) {
  Prepare(kLockedDisk, 600);
  ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(1));
  (void)Drive().DeviceClose();
  Mark();
  EXPECT_EQ(Operation().DownloadSpi(), 0);
  EXPECT_EQ(Text(Operation()), "-- Step 00 -- Download Spi  -> Erase nor flash fail");
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::SpiDownloadPrepare -> SPIC En after write: 0x00000001\n"));
  EXPECT_FALSE(Erased());

  Mark();
  EXPECT_EQ(Operation().UnlockSpi(), 1);
  EXPECT_EQ(Text(Operation()), "-- Step 00 -- Llf Init -> Pass");
  const std::vector<AtaCommand> init = AtaCommands();
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0], (AtaCommand{kAtaVendorControl, 0x47, 0xEEEE, 0, true}));
  EXPECT_EQ(Operation().DownloadSpi(), 1) << Text(Operation());
}

// The unlock's own failure shows its own text, not the step before it.
TEST_F(Qc1300Spi, FailedUnlockShowsItsFailure) {
  Prepare(kSpiDisk, 600);
  Operation().SetDeviceInfo(L"-- Step 03 -- Download banka1  -> Pass");
  AddFault(RefusedVendor(kAtaVendorControl));
  EXPECT_EQ(Operation().UnlockSpi(), 0);
  EXPECT_EQ(Text(Operation()), "-- Step 00 -- Llf Init -> Fail");
  EXPECT_TRUE(Logged("MPTestOperationQC1300Sata::UnlockSpi -> [DUT 0] Llf init fail\n"));
}

// The three MDIO words go to their registers through the MDIO access word;
// a refused second word stops the patch.
TEST_F(Qc1300Spi, PatchWritesTheMdioWords) {
  Prepare(kSpiDisk, 600);
  ASSERT_EQ(Operation().PatchForVersionA(), 1);
  EXPECT_EQ(Text(Operation()), "-- Step 00 -- Prepare For Download Spi  -> Pass");
  std::vector<ULONGLONG> targets;
  for (const AtaCommand& c : AtaCommands()) targets.push_back(c.lba);
  EXPECT_EQ(targets, (std::vector<ULONGLONG>{0xFF50100C, 0xFF50100C, 0xFF50100C}));
  const std::pair<int, int> words[] = {{0x010, 0x0280}, {0x301, 0xE1F1}, {0x302, 0xE02E}};
  ASSERT_TRUE(Drive().DeviceOpen());
  for (const auto& [reg, value] : words) {
    int read = -1;
    EXPECT_TRUE(Drive().ReadMdio(reg, &read));
    EXPECT_EQ(read, value) << reg;
  }
  (void)Drive().DeviceClose();

  Mark();
  AddFault(RefusedVendor(kAtaVendorWrite, 2));
  EXPECT_EQ(Operation().PatchForVersionA(), 0);
  EXPECT_EQ(Text(Operation()), "Device operation fail");
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::PatchForVersionA -> [DUT 0] Write "
             "reg(0xff50100c -> 0xc301e1f1) fail\n"));
  EXPECT_EQ(AtaCommands().size(), 2u);
}

TEST_F(Qc1300Spi, LlfTagGoesToItsRegister) {
  Prepare(kSpiDisk, 600);
  ASSERT_EQ(Operation().SetLlfTag(), 1);
  EXPECT_EQ(Text(Operation()), "-- Step 00 -- Set LLF Tag  -> Pass");
  EXPECT_EQ(Register(0xFF501024), 0x77887788u);
  AddFault(RefusedVendor(kAtaVendorWrite));
  EXPECT_EQ(Operation().SetLlfTag(), 0);
  EXPECT_EQ(Text(Operation()), "Device operation fail");
  EXPECT_TRUE(Logged("MPTestOperationQC1300Sata::SetLlfTag -> [DUT 0] Write reg fail\n"));
}

// The bank-mapping word decides: blank leaves the NOR, set erases it, an
// unreadable word fails without an erase.
TEST_F(Qc1300Spi, ClearBankMappingErasesOnlyASetWord) {
  struct Case {
    const char* name;
    DWORD word;  // written at 0xBFC7FFE4 first; 0xFFFFFFFF: left blank
    bool refuseRead;
    BOOL result;
    bool erased;
  };
  const Case cases[] = {{"Blank", 0xFFFFFFFF, false, 1, false},
                        {"OneByteSet", 0xFFFFFF00, false, 1, true},
                        {"Unreadable", 0x12345678, true, 0, false}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Prepare(kSpiDisk, 600);
    if (each.word != 0xFFFFFFFF) {
      ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceWriteReg(0xBFC7FFE4, 4, &each.word));
      (void)Drive().DeviceClose();
    }
    Mark();
    if (each.refuseRead) AddFault(RefusedVendor(kAtaVendorRead));
    EXPECT_EQ(Operation().ClearBankMapping(), each.result);
    EXPECT_EQ(Erased(), each.erased);
    ClearFaults();
    if (each.erased) {
      EXPECT_EQ(WordAt(ReadBlocks(kSector), 0x1E4), 0xFFFFFFFFu);
    }
  }
}

// The LLF mode's pins: each word is read first and written only when its
// bit 2 is not as the mode needs it (set in 0xFF500C04 and 0xFF500C00, clear
// in 0xFF500C08), the other bits kept; a word that cannot be read is never
// written.
TEST_F(Qc1300Spi, PinsAreWrittenOnlyAfterTheirRead) {
  constexpr DWORD kA = 0xFF500C04;
  constexpr DWORD kB = 0xFF500C08;
  constexpr DWORD kC = 0xFF500C00;
  struct Case {
    const char* name;
    DWORD before[3];  // A, B, C
    int refusedRead;  // the nth register read refused (0: none)
    std::vector<std::pair<DWORD, ULONGLONG>> requests;
    DWORD after[3];
  };
  const Case cases[] = {
      {"PowerOn",
       {0, 0, 0},
       0,
       {{kAtaVendorRead, kA},
        {kAtaVendorWrite, kA},
        {kAtaVendorRead, kB},
        {kAtaVendorRead, kC},
        {kAtaVendorWrite, kC}},
       {0x4, 0, 0x4}},
      {"AlreadySet",
       {0x4, 0x0, 0x104},
       0,
       {{kAtaVendorRead, kA}, {kAtaVendorRead, kB}, {kAtaVendorRead, kC}},
       {0x4, 0, 0x104}},
      {"EachTheOtherWay",
       {0x301, 0x8005, 0x10},
       0,
       {{kAtaVendorRead, kA},
        {kAtaVendorWrite, kA},
        {kAtaVendorRead, kB},
        {kAtaVendorWrite, kB},
        {kAtaVendorRead, kC},
        {kAtaVendorWrite, kC}},
       {0x305, 0x8001, 0x14}},
      {"FirstReadRefused",
       {0, 0x4, 0},
       1,
       {{kAtaVendorRead, kA},
        {kAtaVendorRead, kB},
        {kAtaVendorWrite, kB},
        {kAtaVendorRead, kC},
        {kAtaVendorWrite, kC}},
       {0, 0, 0x4}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Bind(kSpiDisk);
    const DWORD addresses[] = {kA, kB, kC};
    ASSERT_TRUE(Drive().DeviceOpen());
    for (int i = 0; i < 3; ++i)
      ASSERT_TRUE(Drive().DeviceWriteReg(addresses[i], 4, &each.before[i]));
    (void)Drive().DeviceClose();
    Mark();
    if (each.refusedRead != 0) AddFault(RefusedVendor(kAtaVendorRead, each.refusedRead));
    EXPECT_EQ(Operation().SetLlfModePins(), 1);
    ClearFaults();
    std::vector<std::pair<DWORD, ULONGLONG>> requests;
    for (const AtaCommand& c : AtaCommands()) requests.emplace_back(c.command, c.lba);
    EXPECT_EQ(requests, each.requests);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Register(addresses[i]), each.after[i]) << i;
  }
}

class Qc1300Settings : public Qc1300Spi {
 protected:
  void SetUp() override {
    Qc1300Spi::SetUp();
    LoadConfig({"[TEST_PARAMETER]", "LOW_POWER=0x5", "[FW_SECTION]", "0x000_4_FLASHTYPE=0",
                "0x00C_4_SYS_BANKMAPPING=0x01020304"});
    NandFlashConfig::FlashTypeValue = 0x00018A25;
  }
};

// The three words at 0x1E0, 0x1E4 and 0x1E8; the rest of the sector, the
// tag among it, stays.
TEST_F(Qc1300Settings, SipWritesTypeMappingAndLowPowerKeepingTheRest) {
  Prepare(kSpiDisk, 600);
  const DWORD tag = 0xAA55AA55;
  const DWORD other = 0x0BADF00D;
  ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceWriteReg(0xBFC7FFFC, 4, &tag) &&
              Drive().DeviceWriteReg(0xBFC7FFEC, 4, &other));
  (void)Drive().DeviceClose();
  ASSERT_EQ(Operation().WriteSettingToSip(), 1) << Text(Operation());
  EXPECT_EQ(Text(Operation()), "-- Step 00 -- Set Flash Type  -> Pass");
  const std::vector<BYTE> sector = ReadBlocks(kSector);
  EXPECT_EQ(WordAt(sector, 0x1E0), 0x00018A25u);
  EXPECT_EQ(WordAt(sector, 0x1E4), 0x01020304u);
  EXPECT_EQ(WordAt(sector, 0x1E8), 0x5u);
  EXPECT_EQ(WordAt(sector, 0x1EC), other);
  EXPECT_EQ(WordAt(sector, 0x1FC), tag);
  EXPECT_EQ(std::vector<BYTE>(sector.begin(), sector.begin() + 0x1E0),
            std::vector<BYTE>(0x1E0, 0xFF));
  EXPECT_TRUE(
      Logged("MPTestOperationQC1300Sata::WriteSettingToSip -> [DUT 0] Mapping: 0x01020304, "
             "low power: 0x00000005\n"));
}

// The writer stops at its first failure: a sector that did not read is
// never written.
TEST_F(Qc1300Settings, SipStopsAtItsFirstFailure) {
  struct Case {
    const char* name;
    DWORD opcode;
    int nth;
    const char* log;
    std::size_t writes;
  };
  const Case cases[] = {
      {"Read", kAtaVendorRead, 1, "Read block(0xbfc7fe00) fail", 0},
      {"Write", kAtaVendorWrite, 1, "Write block(0xbfc7fe00) fail", 1},
      {"ReadBack", kAtaVendorRead, 2, "Read block(0xbfc7fe00) fail", 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Prepare(kSpiDisk, 600);
    platform::debug::ClearCaptured();
    AddFault(RefusedVendor(each.opcode, each.nth));
    EXPECT_EQ(Operation().WriteSettingToSip(), 0);
    EXPECT_EQ(Text(Operation()), "-- Step 00 -- Set Flash Type  -> Fail");
    EXPECT_TRUE(Logged(std::string("MPTestOperationQC1300Sata::WriteSettingToSip -> [DUT 0] ") +
                       each.log + "\n"));
    std::size_t writes = 0;
    for (const AtaCommand& c : AtaCommands()) writes += c.command == kAtaVendorWrite ? 1 : 0;
    EXPECT_EQ(writes, each.writes);
    ClearFaults();
  }
}

// A drive that cannot be opened: the step fails with its text and sends
// nothing.
TEST_F(Qc1300Settings, SipFailsWhenTheDriveDoesNotOpen) {
  Prepare(kSpiDisk, 600);
  AddFault({{"kind", "open_fail"}, {"error", 5}});
  EXPECT_EQ(Operation().WriteSettingToSip(), 0);
  EXPECT_EQ(Text(Operation()), "-- Step 00 -- Set Flash Type  -> Open device fail");
  EXPECT_TRUE(AtaCommands().empty());
  ClearFaults();
}

// Blank efuse words are burnt once; a word burnt before stays as it is.
// Low power -1 goes in as 0.
TEST_F(Qc1300Settings, EfuseBurnsOnlyBlankWords) {
  struct Case {
    const char* name;
    DWORD disk;
    DWORD mapping;  // efuse word 4 afterwards
  };
  const Case cases[] = {{"Blank", kSpiDisk, 0x11223344},
                        {"MappingBurnt", kLockedDisk, kBurntMapping}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Prepare(each.disk, 600);
    Operation().m_nMappingValue = 0x11223344;
    Operation().m_nLowPower = -1;
    DWORD before = 0;
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().ReadEfuse(2, &before));
    (void)Drive().DeviceClose();
    ASSERT_EQ(Operation().WriteSettingToEfuse(), 1) << Text(Operation());
    EXPECT_EQ(Text(Operation()), "-- Step 00 -- Set Flash Type  -> Pass");
    DWORD words[3] = {};
    ASSERT_TRUE(Drive().DeviceOpen());
    EXPECT_TRUE(Drive().ReadEfuse(2, &words[0]) && Drive().ReadEfuse(4, &words[1]) &&
                Drive().ReadEfuse(24, &words[2]));
    (void)Drive().DeviceClose();
    // A second run on the same drive writes nothing new.
    EXPECT_EQ(words[0], before == 0 ? 0x00018A25u : before);
    EXPECT_EQ(words[1], each.mapping);
    EXPECT_EQ(words[2], 0u);
  }
}

// Zero values leave every word blank, so each run sends the same requests:
// a read is two select writes and two data reads, a write one data write
// and one select write.
TEST_F(Qc1300Settings, EfuseFaults) {
  struct Case {
    const char* name;
    DWORD opcode;
    int nth;
    const char* text;
  };
  const Case cases[] = {
      {"FirstSelect", kAtaVendorWrite, 1, "-- Step 00 -- Set Flash Type  -> Read efuse fail"},
      {"MappingRead", kAtaVendorRead, 3, "-- Step 00 -- Set Flash Type  -> Read efuse fail"},
      {"MappingWrite", kAtaVendorWrite, 7, "-- Step 00 -- Set Flash Type  -> Write efuse(4) fail"},
  };
  NandFlashConfig::FlashTypeValue = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Bind(kChannel1Disk);
    Operation().m_nMappingValue = 0;
    Operation().m_nLowPower = -1;
    AddFault(RefusedVendor(each.opcode, each.nth));
    EXPECT_EQ(Operation().WriteSettingToEfuse(), 0);
    EXPECT_EQ(Text(Operation()), each.text);
    ClearFaults();
  }
}

}  // namespace
}  // namespace qc1300_test
