// The drive list on a machine with the maker's drives: the NVMe drives the
// scans keep come first, then the SATA drives, each shown as model and
// serial (no USB drive, as an NVMe drive was found); the first drive is
// selected. Runs on the drives machine only
// (SHELL_TESTS_DRIVES).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_test_support.h"

namespace shell_test {
namespace {

constexpr int kCombo = 1001;

TEST(DriveList, NvmeFirstThenSataAndTheFirstDriveSelected) {
  if (!DrivesMachine()) GTEST_SKIP() << "needs the machine with the maker's drives";
  platform::gui::ControlState combo;
  const ProgramRun run = RunProgram([&](CFlashwrightDlg&, HWND window) {
    // The list is filled once every scan has answered.
    (void)WaitFor([window] { return Control(window, kCombo).items.size() >= 3; });
    combo = Control(window, kCombo);
    ASSERT_TRUE(platform::gui::PressCloseButton(window));
    EXPECT_TRUE(WaitFor([window] { return !::IsWindow(window); }));
  });
  EXPECT_EQ(run.exitCode, 0);
  // The other vendor's NVMe system drive and SATA disk are not the maker's.
  const std::vector<std::wstring> expected = {
      L"QRX QC1200 512GB QC12A0000000001",
      L"QUENRIX QC1300 256GB QC13S0000000001",
      L"QUENRIX QC1200 256GB QC12S0000000001",
  };
  EXPECT_EQ(combo.items, expected);
  EXPECT_EQ(combo.selection, 0);
}

}  // namespace
}  // namespace shell_test
