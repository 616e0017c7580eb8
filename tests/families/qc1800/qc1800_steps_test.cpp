// The QC1800's steps on its drive: the OTP steps failing at their first
// read (the host's efuse access does not reach this controller's OTP), the
// SPI tag cleared after the unlock, the system block destroyed by LLF
// execute, and the SPI image programmed by the controller with the ROM
// code's CRC from the window beside the tag.
#include <memory>

#include "NandFlashConfig.h"
#include "OperationOwner.h"
#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

using qc1300_test::Bytes;
using qc1300_test::RefusedVendor;
using qc1300_test::WordAt;

constexpr DWORD kSector = 0xBFC7FE00;

class Qc1800Steps : public Qc1600Test {
 protected:
  void SetUp() override {
    Qc1600Test::SetUp();
    Bind(kQc1800Disk);
  }
};

TEST_F(Qc1800Steps, OtpStepsFailAtTheirFirstRead) {
  EXPECT_EQ(Qc1800().CheckFlashTypeInOtp(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Check Flash Type  -> Read efuse fail");
  EXPECT_EQ(Qc1800().WriteSettingToOtp(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Read efuse fail");
  EXPECT_EQ(Qc1800().SetLpInOtp(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Set Flash Type  -> Open device fail");
  EXPECT_EQ(GoodVendorCommands(qc1300_test::kAtaVendorWrite), 0);
}

// LLF execute 5 with the bank count of the configuration; an error answer
// passes too, a response that cannot be read does not.
TEST_F(Qc1800Steps, DestroySblockByExecute) {
  LoadConfig({"[FW_SECTION]", "0xc58_2_BankNum=6"});
  ASSERT_EQ(Qc1800().DestroySblock(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Clear system block  -> Pass");
  EXPECT_EQ(Qc1800().m_nCheckBankCount, 6);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1800Sata::DestroySblock -> [DUT 0] Destory sblock success\n"));
  std::vector<qc1300_test::AtaCommand> executes;
  for (const qc1300_test::AtaCommand& c : AtaCommands()) {
    if (c.command == qc1300_test::kAtaVendorControl && (c.features & 0xFF) == 0x44)
      executes.push_back(c);
  }
  // Parameters 5 and the bank count, the window 0x80000.
  EXPECT_EQ(executes, (std::vector<qc1300_test::AtaCommand>{
                          {qc1300_test::kAtaVendorControl, 0x44, 0x0605, 0x80000, true}}));
  AddFault({{"kind", "llf_fault"}, {"error_code", "0x0102"}});
  ASSERT_EQ(Qc1800().DestroySblock(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Clear system block  -> Pass");
  EXPECT_TRUE(
      Logged("MPTestOperationQC1800Sata::DestroySblock -> [DUT 0] Llf response get error\n"));
  ClearFaults();
  // The shift word read back, the first response read refused: the step
  // fails with its own text, not the pass the step before left.
  AddFault(RefusedVendor(qc1300_test::kAtaVendorRead, 2));
  EXPECT_EQ(Qc1800().DestroySblock(), 0);
  EXPECT_EQ(Text(), "Device operation fail");
  EXPECT_TRUE(Logged("MPTestOperationQC1800Sata::DestroySblock -> [DUT 0] Llf response fail\n"));
  ClearFaults();
  AddFault({{"kind", "llf_fault"}, {"never_finish", true}});
  EXPECT_EQ(Qc1800().DestroySblock(), 0);
  EXPECT_EQ(Text(), "Device operation fail");
}

// Programmed by the controller from RAM; the CRC the window computed at
// bytes 384-387 of the tag sector, the tag at its end.
TEST_F(Qc1800Steps, DownloadSpiNewKeepsTheWindowsCrc) {
  const std::string image = Bytes(1500, 18);
  WriteFile("pkg/QC1800.bin", image);
  Qc1800().m_nDlSpiRetry = 5;
  Dialog().RomCodeCrc = 0x1A2B3C4D;
  ASSERT_EQ(Qc1800().DownloadSpiNew(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Download Spi  -> Pass1");
  const std::vector<BYTE> nor = ReadBlocks(0xBFC40000, 3);
  EXPECT_EQ(std::string(nor.begin(), nor.begin() + 1500), image);
  const std::vector<BYTE> sector = ReadBlocks(kSector);
  EXPECT_EQ(WordAt(sector, 384), 0x1A2B3C4Du);
  EXPECT_EQ(WordAt(sector, 0x1FC), 0xAA55AA55u);
}

// A CRC the window could not compute (RomCodeCrc left all ones): the image
// went into the NOR, but the step fails with its own text before the tag
// sector is written, so the NOR carries no tag beside a CRC it never had.
TEST_F(Qc1800Steps, DownloadSpiNewWithoutTheRomCodeCrcTagsNothing) {
  WriteFile("pkg/QC1800.bin", Bytes(1500, 18));
  Qc1800().m_nDlSpiRetry = 5;
  Dialog().RomCodeCrc = kNoRomCodeCrc;
  Mark();
  EXPECT_EQ(Qc1800().DownloadSpiNew(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Download Spi  -> Fail");
  EXPECT_TRUE(Logged("MPTestOperationQC1800Sata::DownloadSpiNew -> [DUT 0] No ROM code CRC\n"));
  EXPECT_EQ(SectorWrites(), 0);
  // The quarters' erase left the sector blank: no tag, no CRC.
  EXPECT_EQ(ReadBlocks(kSector), std::vector<BYTE>(512, 0xFF));
}

TEST_F(Qc1800Steps, DownloadSpiNewFaults) {
  WriteFile("pkg/QC1800.bin", Bytes(1500, 18));
  Qc1800().m_nDlSpiRetry = 2;
  // The programming command refused: the step's own failure.
  AddFault(RefusedVendor(0xFC, 5));
  EXPECT_EQ(Qc1800().DownloadSpiNew(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Download Spi  -> Fail");
  ClearFaults();
  AddFault(RefusedVendor(0xFC, 1));
  EXPECT_EQ(Qc1800().DownloadSpiNew(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Download Spi  -> Erase nor flash fail");
  ClearFaults();
}

// The QC1800's own OTP words are out of the host's efuse reach (above); on
// a drive whose efuse the facade reaches, the chain's settings part shows
// what an empty first slot means: no settings there, so the chain asks the
// GPIO strap (the check of the drive's setting), whatever an earlier check
// found.
TEST_F(Qc1800Steps, AnEmptyOtpSlotHoldsNoSettingsAndTheGpioStrapIsAsked) {
  Bind(kAllOnesEfuseQc1600Disk, std::make_unique<MPTestOperationQC1800Sata>());
  ASSERT_TRUE(Drive().DeviceOpen());
  for (const int word : {1, 2, 5}) {
    DWORD value = 0;
    EXPECT_TRUE(Drive().ReadEfuse(word, &value));
    EXPECT_EQ(value, 0xFFFFFFFFu) << word;
  }
  (void)Drive().DeviceClose();
  MPTestOperationQC1800Sata& op = Qc1800();
  op.m_bDlMode = 0;
  op.m_bEaMode = 0;
  op.m_bProgramEfuse = 0;
  op.m_bOtpSettingReady = 1;
  platform::debug::ClearCaptured();
  ASSERT_TRUE(op.RunSettings()) << Text();
  EXPECT_EQ(op.m_bOtpSettingReady, 0);
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1800Sata::CheckFlashTypeInOtp -> [DUT 0] Setting(0) in otp empty\n"));
  EXPECT_EQ(StepTexts(), Numbered({"Clear DL Tag and setting in SPI  -> Pass",
                                   "Check Flash Type  -> Pass", "Check Device Setting  -> Pass"},
                                  0));
}

TEST_F(Qc1800Steps, TryUnlockClearsTagAndWordsWithLowPower) {
  Bind(kRomQc1800Disk);
  // An untagged sector without the download tag: nothing to clear.
  std::vector<BYTE> sector(512, 0xFF);
  WriteBlocks(kSector, sector);
  Mark();
  ASSERT_EQ(Qc1800().TryUnlockAndClearSpiTag(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Clear DL Tag and setting in SPI  -> Pass");
  EXPECT_EQ(SectorWrites(), 0);
  // The download tag alone is enough; five words cleared.
  sector[0x1FC] = 0x55;
  sector[0x1FD] = 0xAA;
  sector[0x1FE] = 0x55;
  sector[0x1FF] = 0xAA;
  WriteBlocks(kSector, sector);
  ASSERT_EQ(Qc1800().TryUnlockAndClearSpiTag(), 1) << Text();
  const std::vector<BYTE> after = ReadBlocks(kSector);
  for (const DWORD offset : {0x1E0u, 0x1E4u, 0x1F0u, 0x1F8u, 0x1FCu})
    EXPECT_EQ(WordAt(after, offset), 0u) << offset;
  EXPECT_EQ(WordAt(after, 0x1E8), 0xFFFFFFFFu);
  EXPECT_EQ(Register(0xFF501020) & 0xE0, 0xE0u);
}

}  // namespace
}  // namespace qc1600_test
