// setting.ini in the program's folder: the defaults without it, and the
// values as the file gives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DebugPrint.h"
#include "FlashwrightApp.h"
#include "platform/debug_sink.h"
#include "shell_test_support.h"
#include "trace_records.h"

namespace shell_test {
namespace {

// Each test writes its own setting.ini, or none. TearDown deletes it so no test sees another's
// values.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDebugPrintLock();
    std::filesystem::create_directories(ProgramFolder());
  }
  void TearDown() override {
    std::filesystem::remove(ProgramFolder() / "setting.ini");
    DeleteDebugPrintLock();
  }
  // Replaces the whole file, so keys from an earlier Write never remain.
  static void Write(const std::string& text) {
    std::ofstream(ProgramFolder() / "setting.ini") << text;
  }

  CFlashwrightApp app_;
};

// With no file, m_bWindowVisible is 1 because silence mode is off.
TEST_F(Settings, WithoutTheFileEveryKeyTakesItsDefault) {
  CFlashwrightDlg dialog;
  dialog.GetSettingFromConfig();
  EXPECT_EQ(dialog.m_bLazyMode, 0);
  EXPECT_EQ(dialog.m_nAutoCloseWait, 30);
  EXPECT_EQ(dialog.m_nRebootWait, 15);
  EXPECT_EQ(dialog.m_nRebootRetry, 2);
  EXPECT_EQ(dialog.m_bMultiDevice, 0);
  EXPECT_EQ(dialog.m_bSilenceMode, 0);
  EXPECT_EQ(dialog.m_bWindowVisible, 1);
  EXPECT_EQ(dialog.m_bPromptReboot, 1);
  EXPECT_EQ(dialog.m_bCleanSmart, 0);
  EXPECT_EQ(dialog.m_bSecurityErase, 0);
  EXPECT_EQ(dialog.m_bSupportNotWs, 0);
  EXPECT_EQ(dialog.m_strIdentifyName, L"QUENRIX_");
  EXPECT_EQ(dialog.m_strToolDir, L"C:\\Program Files\\Flashwright\\");
}

// 0x1 reads as hex 1 and 010 as octal 8, so numbers take C base prefixes. PROMPTE_REBOOT is the
// key name the program reads. SILENCE_MODE=1 turns m_bWindowVisible to 0.
TEST_F(Settings, ValuesAreReadAsTheFileGivesThem) {
  Write(
      "[AP_SECTION]\n"
      "LAZY_MODE=0x1\n"
      "auto_close_wait=45\n"
      "REBOOT_WAIT=010\n"
      "REBOOT_RETRY=0\n"
      "MULTI_DEVICE=1\n"
      "SILENCE_MODE=1\n"
      "PROMPTE_REBOOT=0\n"
      "CLEAN_SMART=1\n"
      "SECURITY_ERASE=2\n"
      "SUPPORT_NOT_WS=1\n"
      "IDENTIFY_NAME=ACME_SSD\n");
  CFlashwrightDlg dialog;
  dialog.GetSettingFromConfig();
  EXPECT_EQ(dialog.m_bLazyMode, 1);
  EXPECT_EQ(dialog.m_nAutoCloseWait, 45);  // key names in any case
  EXPECT_EQ(dialog.m_nRebootWait, 8);      // leading 0: octal
  EXPECT_EQ(dialog.m_nRebootRetry, 0);
  EXPECT_EQ(dialog.m_bMultiDevice, 1);
  EXPECT_EQ(dialog.m_bSilenceMode, 1);
  EXPECT_EQ(dialog.m_bWindowVisible, 0);
  EXPECT_EQ(dialog.m_bPromptReboot, 0);
  EXPECT_EQ(dialog.m_bCleanSmart, 1);
  EXPECT_EQ(dialog.m_bSecurityErase, 2);  // a flag keeps the integer it reads
  EXPECT_EQ(dialog.m_bSupportNotWs, 1);
  EXPECT_EQ(dialog.m_strIdentifyName, L"ACME_SSD");
}

// 08 stops at the 8, which is no octal digit, and yields 0. A word yields 0 as well.
TEST_F(Settings, ANumberThatIsNotOneReadsAsTheConversionYields) {
  Write("[AP_SECTION]\nLAZY_MODE=08\nREBOOT_RETRY=many\n");
  CFlashwrightDlg dialog;
  dialog.GetSettingFromConfig();
  EXPECT_EQ(dialog.m_bLazyMode, 0);
  EXPECT_EQ(dialog.m_nRebootRetry, 0);
}

// The two waits in seconds are bounded to what the waits can carry in
// milliseconds, whatever their size: a value beyond is the bound, never no
// wait, and a line names the setting as the file writes it.
TEST_F(Settings, TheWaitsAreBoundedAndTheLogNamesTheValueAsWritten) {
  // 1073741 s is 1,073,741,000 ms, just under 2^30 (1,073,741,824). 1073742 s is 1,073,742,000 ms,
  // already past it, so the bound applies from there.
  const struct {
    const char* value;
    int seconds;
  } cases[] = {
      {"1073741", 1073741},
      {"1073742", 1073741},
      {"2147483648", 1073741},
      {"99999999999999999999", 1073741},
      {"-3", 0},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.value);
    Write(std::string("[AP_SECTION]\nAUTO_CLOSE_WAIT=") + each.value +
          "\nREBOOT_WAIT=" + each.value + "\n");
    platform::debug::ClearCaptured();
    CFlashwrightDlg dialog;
    dialog.GetSettingFromConfig();
    EXPECT_EQ(dialog.m_nAutoCloseWait, each.seconds);
    EXPECT_EQ(dialog.m_nRebootWait, each.seconds);
    std::vector<std::string> bounded;
    for (const std::string& line : test_support::DebugLines()) {
      if (line.find("out of range") != std::string::npos) bounded.push_back(line);
    }
    // A value exactly at the bound is taken without an out-of-range line.
    if (std::string(each.value) == "1073741") {
      EXPECT_TRUE(bounded.empty());
      continue;
    }
    // The line quotes the value as the file spells it, e.g. 99999999999999999999, and then the
    // seconds taken. -3 gives 0.
    const std::string tail = std::string("=") + each.value + " is out of range (0 to 1073741 s), " +
                             "taken as " + std::to_string(each.seconds) + "\n";
    EXPECT_EQ(bounded, (std::vector<std::string>{
                           "CFlashwrightDlg::GetSettingFromConfig -> AUTO_CLOSE_WAIT" + tail,
                           "CFlashwrightDlg::GetSettingFromConfig -> REBOOT_WAIT" + tail}));
  }
}

}  // namespace
}  // namespace shell_test
