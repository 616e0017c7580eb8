// The QC1300's editions B and C: the class the program makes by edition,
// edition B's chain (the NOR released by the LLF mode, erased three times,
// texts with the block's address), edition C's chains chosen by the flash
// vendor, its flash-type check and its SPI download through RAM.
#include <cstdio>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "NandFlashConfig.h"
#include "OperationFactory.h"
#include "Qc1300/MPTestOperationQC1300SataVc.h"
#include "qc1300_chain_fixture.h"

namespace qc1300_test {
namespace {

class Qc1300Editions : public Qc1300ChainTest {
 protected:
  // An image that ends within a block.
  Qc1300Editions() { spiLength_ = 0x1300; }
  void EraseNor() {
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(0) && Drive().DeviceEraseNor(0));
    (void)Drive().DeviceClose();
    Mark();
  }
  MPTestOperationQC1300SataVc& EditionC() {
    return dynamic_cast<MPTestOperationQC1300SataVc&>(Operation());
  }
};

const std::vector<std::string> kLlfPart = {
    "Check Flash Type  -> Pass",  "Download banka1  -> Pass", "Load Configure File  -> Pass",
    "Download FC Table  -> Pass", "Llf Init -> Pass",         "Do LLF  -> Pass"};

std::vector<std::string> WithLlfPart(std::vector<std::string> head) {
  head.insert(head.end(), kLlfPart.begin(), kLlfPart.end());
  return head;
}

TEST_F(Qc1300Editions, TheProgramMakesTheClassOfTheEdition) {
  struct Case {
    DWORD disk;
    const wchar_t* name;
  };
  const Case cases[] = {{kThreeBankDisk, L"MPTestOperationQC1300Sata"},
                        {kEditionBDisk, L"MPTestOperationQC1300SataVb"},
                        {kEditionCDisk, L"MPTestOperationQC1300SataVc"}};
  for (const Case& each : cases) {
    SCOPED_TRACE(each.disk);
    Bind(each.disk);
    EXPECT_STREQ(OperationClassName(2, Drive().IcEdition), each.name);
    const bool b = dynamic_cast<MPTestOperationQC1300SataVb*>(&Operation()) != nullptr;
    const bool c = dynamic_cast<MPTestOperationQC1300SataVc*>(&Operation()) != nullptr;
    EXPECT_EQ(b, each.disk != kThreeBankDisk);
    EXPECT_EQ(c, each.disk == kEditionCDisk);
    EXPECT_EQ(Operation().m_dwSpiStagingAddress, 0xC0000000u);
  }
}

// Edition B from step 1: back to the ROM code, the LLF mode releases the
// NOR, and the SPI part runs without the patch.
TEST_F(Qc1300Editions, EditionBChainReleasesTheNorByTheLlfMode) {
  Configure(true);
  KeepNor(kEditionBDisk);
  ASSERT_NO_FATAL_FAILURE(Ship(kEditionBDisk));
  Bind(kEditionBDisk);
  ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(1));
  (void)Drive().DeviceClose();
  platform::debug::ClearCaptured();
  EXPECT_EQ(Operation().StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1)
      << Narrow(CString(Operation().m_szMessage));
  EXPECT_EQ(StepTexts(),
            Numbered(WithLlfPart({"Reset Device  -> Pass", "Switch To Llf Mode  ->   Pass",
                                  "Download Spi  -> Pass", "Set Flash Type  -> Pass",
                                  "Set LLF Tag  -> Pass", "Reset Device to SPI Code  -> Pass"}),
                     1));
  const std::vector<BYTE> nor = ReadBlocks(0xBFC40000, 10);
  EXPECT_EQ(std::string(nor.begin(), nor.begin() + spi_.size()), spi_);
}

// Edition B's texts name the block; its NOR is erased three times.
TEST_F(Qc1300Editions, EditionBDownloadFaultsNameTheBlock) {
  struct Case {
    const char* name;
    DWORD opcode;
    int nth;
    const char* text;
  };
  // Prepare: 7 reads and 6 writes; then each block a write and a read.
  const Case cases[] = {
      {"FirstBlockWrite", kAtaVendorWrite, 7, "Write block(0xbfc40000) fail"},
      {"SecondBlockRead", kAtaVendorRead, 9, "Read block(0xbfc40200) fail"},
      {"TagSectorRead", kAtaVendorRead, 18, "Read block(0xbfc7fe00) fail"},
      {"ThirdErase", kAtaVendorControl, 3, "Erase nor flash fail"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Bind(kEditionBDisk);
    EraseNor();
    AddFault(RefusedVendor(each.opcode, each.nth));
    EXPECT_EQ(Operation().DownloadSpi(), 0);
    EXPECT_EQ(Narrow(CString(Operation().m_szMessage)),
              std::string("-- Step 00 -- Download Spi  -> ") + each.text);
    int erases = 0;
    for (const AtaCommand& c : AtaCommands())
      erases += c.command == kAtaVendorControl && (c.features & 0xFF) == 0 ? 1 : 0;
    EXPECT_EQ(erases, 3);
    ClearFaults();
  }
  // The drive boots its SPI code again, as the other tests find it.
  Bind(kEditionBDisk);
  EXPECT_EQ(Operation().DownloadSpi(), 1) << Narrow(CString(Operation().m_szMessage));
}

// FlashVendorNum bits 12-15 of 7 pick the Improve chains; the ROM
// configuration word follows the settings words.
TEST_F(Qc1300Editions, EditionCChainByFlashVendor) {
  struct Case {
    const char* vendor;
    std::vector<std::string> head;
  };
  const Case cases[] = {
      {"0x041D2010",
       {"Set LLF Tag  -> Pass", "Reset Device  -> Pass", "Switch To Llf Mode  ->   Pass"}},
      {"0x041D7010", {"Reset Device  -> Pass"}},
  };
  KeepNor(kEditionCDisk);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.vendor);
    Configure(true, each.vendor);
    ASSERT_NO_FATAL_FAILURE(Ship(kEditionCDisk));  // running its SPI code
    Bind(kEditionCDisk);
    platform::debug::ClearCaptured();
    EXPECT_EQ(Operation().StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1)
        << Narrow(CString(Operation().m_szMessage));
    std::vector<std::string> steps = each.head;
    for (const char* body : {"Download Spi  -> Pass", "Set Flash Type  -> Pass",
                             "Set LLF Tag  -> Pass", "Reset Device to SPI Code  -> Pass"})
      steps.push_back(body);
    EXPECT_EQ(StepTexts(), Numbered(WithLlfPart(steps), 0));
    const std::vector<BYTE> sector = ReadBlocks(0xBFC7FE00);
    EXPECT_EQ(WordAt(sector, 0x1F0), 0xFFFFFFF7u);
    EXPECT_EQ(WordAt(sector, 0x1E4), 0x101u);
  }
}

// Without DL_MODE the words are read, not compared; with it they must be
// the configuration's.
TEST_F(Qc1300Editions, EditionCFlashTypeCheck) {
  struct Case {
    const char* name;
    bool dlMode;
    DWORD mapping;  // written at 0xBFC7FFE4 before
    bool refuseRead;
    const char* text;
  };
  const Case cases[] = {
      {"NoDlModeMismatch", false, 0x202, false, "Pass"},
      {"DlModeMatch", true, 0x101, false, "Pass"},
      {"DlModeMismatch", true, 0x202, false, "Can not get flash type, fail"},
      {"ReadRefused", true, 0x101, true, "Read reg(0xa003ffe0) fail"},  // EA mode
  };
  // The cases erase the NOR and leave a flash type and mapping there, no
  // download tag: the NOR as it was for the tests after. The drive runs its
  // SPI code (EA mode) throughout, whatever a test before left it running.
  KeepNor(kEditionCDisk);
  ASSERT_NO_FATAL_FAILURE(Ship(kEditionCDisk));
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Configure(each.dlMode);
    Bind(kEditionCDisk);
    EraseNor();
    const DWORD type = 0x18A25;
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceWriteReg(0xBFC7FFE0, 4, &type) &&
                Drive().DeviceWriteReg(0xBFC7FFE4, 4, &each.mapping));
    (void)Drive().DeviceClose();
    if (each.refuseRead) AddFault(RefusedVendor(kAtaVendorRead, 2));
    EXPECT_EQ(Operation().CheckFlashType(), std::string(each.text) == "Pass" ? 1 : 0);
    EXPECT_EQ(Narrow(CString(Operation().m_szMessage)),
              std::string("-- Step 00 -- Check Flash Type  -> ") + each.text);
    ClearFaults();
  }
}

// The image staged in RAM, programmed by the controller (words: length / 4
// + 1), tagged and compared; the first attempt verifies.
TEST_F(Qc1300Editions, EditionCDownloadThroughRam) {
  Bind(kEditionCDisk);
  EraseNor();
  ASSERT_EQ(EditionC().DownloadSpiNew(), 1) << Narrow(CString(Operation().m_szMessage));
  EXPECT_EQ(Narrow(CString(Operation().m_szMessage)), "-- Step 00 -- Download Spi  -> Pass1");
  const std::vector<AtaCommand> commands = AtaCommands();
  ASSERT_GE(commands.size(), 11u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(commands[i], (AtaCommand{kAtaVendorWrite, 1, 1, 0x80100000 + i * 512, true})) << i;
  }
  EXPECT_EQ(commands[10], (AtaCommand{kAtaVendorControl, 7, 0x1300 / 4 + 1, 0x80100000, true}));
  const std::vector<BYTE> nor = ReadBlocks(0xBFC40000, 10);
  EXPECT_EQ(std::string(nor.begin(), nor.begin() + spi_.size()), spi_);
  EXPECT_EQ(WordAt(ReadBlocks(0xBFC7FE00), 0x1FC), 0xAA55AA55u);
}

TEST_F(Qc1300Editions, EditionCDownloadThroughRamFaults) {
  struct Case {
    const char* name;
    std::size_t imageBytes;
    DWORD opcode;
    int nth;
    const char* text;  // "" : the step's text stays as it was
  };
  const Case cases[] = {
      {"OverTheWindow", 0x40001, 0, 0, "Get data from file(T:\\pkg\\QC1300.bin) fail"},
      {"Staging", 0x1300, kAtaVendorWrite, 2, "Write SPI fail"},
      // A refused programming is the step's own failure.
      {"Program", 0x1300, kAtaVendorControl, 1, "Fail"},
      {"ImageRead", 0x1300, kAtaVendorRead, 3, "Read SPI fail"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    WriteFile("pkg/QC1300.bin", Bytes(each.imageBytes, 7));
    Bind(kEditionCDisk);
    EraseNor();
    if (each.opcode != 0) AddFault(RefusedVendor(each.opcode, each.nth));
    Operation().SetDeviceInfo(L"");
    EXPECT_EQ(EditionC().DownloadSpiNew(), 0);
    const std::string text = each.text;
    EXPECT_EQ(Narrow(CString(Operation().m_szMessage)),
              text.empty() ? "" : "-- Step 00 -- Download Spi  -> " + text);
    if (each.opcode == 0) {
      EXPECT_TRUE(AtaCommands().empty());
    }
    ClearFaults();
  }
}

}  // namespace
}  // namespace qc1300_test

namespace qc1300_test {
namespace {

// The loader's attempts: a program whose image does not compare is
// repeated, up to five times; the attempt that verifies names itself.
TEST_F(Qc1300Editions, EditionCDownloadAttemptsUntilTheImageCompares) {
  struct Case {
    const char* name;
    std::vector<int> weak;  // the SPI programs that leave a bit wrong (0: every one)
    BOOL result;
    const char* text;
    int programs;
  };
  const Case cases[] = {
      {"SecondAttempt", {1}, 1, "Pass2", 2},
      {"LastAttempt", {1, 2, 3, 4}, 1, "Pass5", 5},
      {"NoAttemptCompares", {0}, 0, "Check SPI data fail", 5},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Bind(kEditionCDisk);
    EraseNor();
    for (const int nth : each.weak) AddFault({{"kind", "weak_spi_program"}, {"nth", nth}});
    platform::debug::ClearCaptured();
    EXPECT_EQ(EditionC().DownloadSpiNew(), each.result);
    EXPECT_EQ(Narrow(CString(Operation().m_szMessage)),
              std::string("-- Step 00 -- Download Spi  -> ") + each.text);
    int programs = 0;
    for (const AtaCommand& c : AtaCommands())
      programs += c.command == kAtaVendorControl && (c.features & 0xFF) == 7 ? 1 : 0;
    EXPECT_EQ(programs, each.programs);
    const std::string where = "MPTestOperationQC1300SataVc::DownloadSpiNew -> [DUT 0] ";
    EXPECT_TRUE(Logged(where + "DL SPI " + std::to_string(each.programs) + " / 5\n"));
    EXPECT_TRUE(Logged(where + "Compare spi: 0 fail\n"));
    // Each attempt tags the sector again; it never compares wrong.
    EXPECT_FALSE(Logged(where + "Compare spi: 0xbfc7fe00 fail\n"));
    ClearFaults();
  }
}

}  // namespace
}  // namespace qc1300_test
