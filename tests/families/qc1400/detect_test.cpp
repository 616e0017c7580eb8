// The QC1400's flash detection: the read by mode (position by position in
// ROM code, the controller's block in EA mode or on a later edition), the
// ready configuration that skips the drive, and the flash-ID step.
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "qc1400_fixture.h"

namespace qc1300_test {
namespace {

class Qc1400Detect : public Qc1400Test {
 protected:
  void TearDown() override {
    NandFlashConfig::ConfigReady = 0;
    Qc1400Test::TearDown();
  }
};

// The parameter word of the controller's read of every position.
constexpr DWORD kEveryPosition = 0xFFFF;
const std::vector<DWORD> kEachPosition = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};

TEST_F(Qc1400Detect, DetectionReadsByMode) {
  struct Case {
    const char* name;
    int eaMode;
    BYTE edition;
    std::vector<DWORD> reads;
  };
  const Case cases[] = {{"ROM code", 0, 0, kEachPosition},
                        {"EA mode", 1, 0, {kEveryPosition}},
                        {"edition B", 0, 1, {kEveryPosition}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(kX8Disk);
    Operation().m_bEaMode = c.eaMode;
    Drive().IcEdition = c.edition;
    FlashDetectPending = 1;
    ASSERT_EQ(Q().DetectFlashProperty(), 1);
    EXPECT_EQ(ReadIdParameters(), c.reads);
    EXPECT_EQ(Narrow(CString(Operation().m_szValidFlashId)), "2c c3 08 32 ea 30 00 00");
    EXPECT_EQ(Operation().m_nCh0CeCount, 2);
    EXPECT_EQ(Operation().m_nCh1CeCount, 1);
  }
  // Nothing pending: the drive is not asked.
  Bind(kX8Disk);
  FlashDetectPending = 0;
  EXPECT_EQ(Q().DetectFlashProperty(), 1);
  EXPECT_TRUE(AtaCommands().empty());
  // A failed read names its stage.
  Bind(kX8Disk);
  FlashDetectPending = 1;
  AddFault(RefusedVendor(kAtaVendorControl));
  EXPECT_EQ(Q().DetectFlashProperty(), 0);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1400Sata::DetectFlashProperty -> [DUT 0] RetriveFlashInfo fail\n"));
}

// A ready configuration: the DL_MODE setting becomes the SPI flag and the
// drive is not asked.
TEST_F(Qc1400Detect, ReadyConfigurationTakesTheDownloadMode) {
  for (const int dlMode : {0, 1}) {
    Bind(kX8Disk);
    NandFlashConfig::ConfigReady = 1;
    Operation().m_bDlMode = dlMode;
    Q().m_bSpiExist = 7;
    EXPECT_EQ(Q().AutoGenConfig(), 1);
    EXPECT_EQ(Q().m_bSpiExist, dlMode);
    EXPECT_TRUE(AtaCommands().empty());
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(
        Logged("MPTestOperationQC1400Sata::AutoGenConfig -> [DUT 0] bSpiExist = "
               "bDownloadMode = " +
               std::to_string(dlMode) + "\n"));
  }
  // Nothing pending either: TRUE without a drive request.
  Bind(kX8Disk);
  FlashDetectPending = 0;
  EXPECT_EQ(Q().AutoGenConfig(), 1);
  EXPECT_TRUE(AtaCommands().empty());
}

// The detection by mode (position by position in ROM code, the
// controller's block in EA mode; the silicon edition does not count here)
// fills in the configuration alike; no text, and every DUT detects again.
TEST_F(Qc1400Detect, AutoGenConfigReadsByModeIntoTheConfiguration) {
  struct Case {
    const char* name;
    int eaMode;
    BYTE edition;
    std::vector<DWORD> reads;
  };
  const Case cases[] = {{"ROM code", 0, 0, kEachPosition},
                        {"ROM code, edition B", 0, 1, kEachPosition},
                        {"EA mode", 1, 0, {kEveryPosition}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(kX8Disk);
    LoadDetectionConfig();
    Operation().m_bEaMode = c.eaMode;
    Drive().IcEdition = c.edition;
    FlashDetectPending = 1;
    ASSERT_EQ(Q().AutoGenConfig(), 1);
    EXPECT_EQ(ReadIdParameters(), c.reads);
    EXPECT_EQ(Fw("0x000_4_FLASHTYPE"), "0x00018A25");
    EXPECT_EQ(Fw("0x004_4_FlashVendorNum"), "0x041D2010");
    EXPECT_EQ(Fw("0x00B_1_BankNum"), "3");
    EXPECT_EQ(Fw("0x00C_4_SYS_BANKMAPPING"), "0x01300106");
    EXPECT_EQ(Fw("0x014_4_FC_DIE_MAPPING_CE1"), "0x0D0B0907");
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(FlashDetectPending, 1);
  }
}

TEST_F(Qc1400Detect, LoadFlashIdStep) {
  for (const int post : {0, 1}) {
    Bind(kX8Disk);
    EXPECT_EQ(Q().LoadFlashId(post), 1);
    EXPECT_EQ(Text(), "-- Load flash id --  -> Pass");
    EXPECT_EQ(Operation().m_bPostProgress, post);
    EXPECT_EQ(ReadIdParameters(), kEachPosition);
  }
  Bind(kX8Disk);
  AddFault(RefusedVendor(kAtaVendorControl));
  EXPECT_EQ(Q().LoadFlashId(1), 0);
  EXPECT_EQ(Text(), "-- Load flash id --  -> Fail");
}

}  // namespace
}  // namespace qc1300_test
