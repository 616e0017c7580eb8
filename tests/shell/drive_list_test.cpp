// The drive list on machines with the maker's drives (SHELL_TESTS_DRIVES
// names the machine): the NVMe drives the scans keep come first, then the
// SATA drives, each shown as model and serial; USB drives only when no NVMe
// drive was found; the first drive is selected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell_test_support.h"

namespace shell_test {
namespace {

constexpr int kCombo = 1001;

// The list the program shows on this test program's machine, once every
// scan has answered with at least `atLeast` drives and the program has
// selected one.
platform::gui::ControlState ListShown(std::size_t atLeast) {
  platform::gui::ControlState combo;
  const ProgramRun run = RunProgram([&combo, atLeast](CFlashwrightDlg&, HWND window) {
    // The list is filled once every scan has answered, and selected last.
    (void)WaitFor([window, atLeast] { return ListSelected(window, atLeast); });
    combo = Control(window, kCombo);
    ASSERT_TRUE(platform::gui::PressCloseButton(window));
    EXPECT_TRUE(WaitFor([window] { return !::IsWindow(window); }));
  });
  EXPECT_EQ(run.exitCode, 0);
  return combo;
}

TEST(DriveList, NvmeFirstThenSataAndTheFirstDriveSelected) {
  if (DrivesMachine() != "sata") GTEST_SKIP() << "needs the machine with NVMe and SATA drives";
  const platform::gui::ControlState combo = ListShown(3);
  // The other vendor's NVMe system drive and SATA disk are not the maker's.
  const std::vector<std::wstring> expected = {
      L"QRX QC1200 512GB QC12A0000000001",
      L"QUENRIX QC1300 256GB QC13S0000000001",
      L"QUENRIX QC1200 256GB QC12S0000000001",
  };
  EXPECT_EQ(combo.items, expected);
  EXPECT_EQ(combo.selection, 0);
}

TEST(DriveList, UsbDrivesAreListedWhenNoNvmeDriveIsFound) {
  if (DrivesMachine() != "usb-qrx") GTEST_SKIP() << "needs the machine with a USB drive only";
  const platform::gui::ControlState combo = ListShown(1);
  // Only another vendor's NVMe system drive on the PCIe side.
  const std::vector<std::wstring> expected = {L"QRX QC1200 256GB QC12U0000000001"};
  EXPECT_EQ(combo.items, expected);
  EXPECT_EQ(combo.selection, 0);
}

}  // namespace
}  // namespace shell_test
