// The status line shows the whole of its text, as the window lays it out:
// the text that names the drive pending work waits for - by a model of 40
// characters and a serial number of 20, or by the controller's place -
// comes out at a smaller size where the usual one would cut it, every
// character inside the line; the usual texts keep the usual size.
#include <gtest/gtest.h>

#include <devguid.h>
#include <setupapi.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "DriveMark.h"
#include "Messages.h"
#include "OwnedText.h"
#include "QrxSSD.h"
#include "RegistryOp.h"
#include "shell_test_support.h"

namespace shell_test {
namespace {

using platform::gui::DrawnText;

constexpr int kStatus = 1004;
// Bold Courier New at 15 points on the 96-dpi display.
constexpr LONG kUsualFontHeight = -20;
// The smallest size the line takes, 6 points: below it no one reads it.
constexpr LONG kSmallestFontHeight = -8;

constexpr char kLongestModel[] = "QRX QC1800 4TB PCIE4X4 NVME M.2 2280 SSD";
constexpr char kLongestSerial[] = "QC18B000000000000042";
static_assert(sizeof(kLongestModel) - 1 == 40 && sizeof(kLongestSerial) - 1 == 20);

// The first storage controller of the machine, as the device manager lists
// it: the place that names a drive without a serial number.
DEVINST FirstStorageController() {
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVCLASS_SCSIADAPTER, nullptr, nullptr, DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return 0;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  const DEVINST found = SetupDiEnumDeviceInfo(set, 0, &device) ? device.DevInst : 0;
  (void)SetupDiDestroyDeviceInfoList(set);
  return found;
}

// The mark the program keeps for a drive that reports this model and
// serial number on this controller.
DriveMark MarkOfDrive(const char* model, const char* serial, DEVINST controller) {
  QrxSSD drive;
  std::strncpy(drive.m_szModelNumber, model, sizeof(drive.m_szModelNumber) - 1);
  std::strncpy(drive.m_szSerialNumber, serial, sizeof(drive.m_szSerialNumber) - 1);
  drive.m_devInst = controller;
  return MarkOf(drive);
}

void KeepMark(const DriveMark& mark) {
  RegistryOp registry(HKEY_CURRENT_USER);
  ASSERT_TRUE(registry.OpenKey(kFlashwrightRegistryKey));
  ASSERT_TRUE(registry.Write(kUpdatedDriveMarkValue, mark.Text().GetString()));
}

void ForgetMark() {
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.DeleteValue(kUpdatedDriveMarkValue);
}

std::wstring WithoutCarriageReturns(const std::wstring& text) {
  std::wstring kept;
  for (const wchar_t c : text) {
    if (c != L'\r') kept += c;
  }
  return kept;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// The status line painted now: its one text, every character of the window
// text laid out (none taken as a mnemonic's mark) inside the control.
DrawnText PaintedWhole(HWND window) {
  const platform::gui::ControlState status = Control(window, kStatus);
  const std::vector<DrawnText> drawn = platform::gui::PaintWindow(status.window);
  EXPECT_EQ(drawn.size(), 1u);
  if (drawn.size() != 1) return {};
  const RECT client{0, 0, status.rect.right - status.rect.left,
                    status.rect.bottom - status.rect.top};
  EXPECT_EQ(drawn[0].text, WithoutCarriageReturns(status.text));
  EXPECT_TRUE(Inside(drawn[0].rect, client)) << Describe(drawn[0].rect);
  EXPECT_TRUE(Inside(drawn[0].extent, drawn[0].rect))
      << "laid out " << Describe(drawn[0].extent) << " in " << Describe(drawn[0].rect)
      << " at font height " << drawn[0].fontHeight;
  return drawn[0];
}

struct AbsentDriveRow {
  std::string name;
  const char* model;
  const char* serial;  // empty: the drive is named by its place
  friend void PrintTo(const AbsentDriveRow& row, std::ostream* out) { *out << row.name; }
};

class PendingDriveAbsentText : public ::testing::TestWithParam<AbsentDriveRow> {};

TEST_P(PendingDriveAbsentText, IsLaidOutWholeInsideTheStatusLine) {
  const AbsentDriveRow& row = GetParam();
  const DEVINST controller = FirstStorageController();
  ASSERT_NE(controller, 0u);
  const DriveMark mark = MarkOfDrive(row.model, row.serial, controller);
  if (row.serial[0] == '\0') {
    // Named by its place: the controller's device instance, '&'s and all.
    ASSERT_EQ(mark.instance.Left(4), CString(L"PCI\\"));
    ASSERT_NE(mark.instance.Find(L'&'), -1);
  }
  RunProgram([&mark](CFlashwrightDlg& dialog, HWND window) {
    KeepMark(mark);
    platform::gui::RunOnUiThread(
        [&dialog] { dialog.ShowPendingDriveAbsent(dialog.PendingDriveAbsentText()); });
    ASSERT_NE(Control(window, kStatus).text.find(mark.Description().GetString()),
              std::wstring::npos);
    const DrawnText drawn = PaintedWhole(window);
    // Too long for one line at the usual size: a smaller one, still read.
    EXPECT_GT(drawn.fontHeight, kUsualFontHeight);
    EXPECT_LE(drawn.fontHeight, -8);
    ASSERT_TRUE(platform::gui::PressCloseButton(window));
    EXPECT_TRUE(WaitFor([window] { return !::IsWindow(window); }));
  });
  ForgetMark();
}

INSTANTIATE_TEST_SUITE_P(
    Drives, PendingDriveAbsentText,
    ::testing::Values(AbsentDriveRow{"ModelAndSerial", "QRX QC1200 512GB", "QC12B0000000002"},
                      AbsentDriveRow{"LongestModelAndSerial", kLongestModel, kLongestSerial},
                      AbsentDriveRow{"LongestModelByItsPlace", kLongestModel, ""}),
    [](const ::testing::TestParamInfo<AbsentDriveRow>& row) { return row.param.name; });

// The usual texts keep the usual size where it holds them whole, on one
// line or two; the pass text, whose second line is longer than the line's
// width at that size, comes out whole at the size that holds it.
TEST(StatusLine, UsualTextsKeepTheUsualSizeWhereItHoldsThemWhole) {
  RunProgram([](CFlashwrightDlg&, HWND window) {
    const auto shows = [window](UINT message, WPARAM wParam, const wchar_t* text) {
      const std::wstring before = Control(window, kStatus).text;
      if (text != nullptr) {
        EXPECT_TRUE(PostOwnedString(window, message, wParam, text));
      } else {
        EXPECT_TRUE(::PostMessageW(window, message, wParam, 0));
      }
      EXPECT_TRUE(WaitFor([&] { return Control(window, kStatus).text != before; }));
      return PaintedWhole(window);
    };
    // At the start: the machine has no drive of the maker's ("No Device").
    EXPECT_EQ(PaintedWhole(window).fontHeight, kUsualFontHeight) << "no device";
    EXPECT_EQ(shows(WM_MP_FINISHED, 0, nullptr).fontHeight, kUsualFontHeight) << "failed";
    EXPECT_EQ(shows(WM_SELECT_DEVICE_RESULT, 0, L"FW on device is already up to date!").fontHeight,
              kUsualFontHeight)
        << "up to date";
    (void)shows(WM_SHOW_DEVICE_MESSAGE, 1, nullptr);
    ASSERT_TRUE(platform::gui::PressCloseButton(window));
    EXPECT_TRUE(WaitFor([window] { return !::IsWindow(window); }));
  });
}

// A text the line cannot hold whole even at its smallest size (a failure
// text passed on as it came) is shown at that size and no smaller: what
// does not fit stays beyond the line.
TEST(StatusLine, ATextTooLongAtTheSmallestSizeStaysAtThatSize) {
  RunProgram([](CFlashwrightDlg&, HWND window) {
    std::wstring text;
    while (text.size() < 1500) text += L"Write configuration image fail! ";
    ASSERT_TRUE(PostOwnedString(window, WM_SHOW_DEVICE_MESSAGE, 0, text.c_str()));
    ASSERT_TRUE(WaitFor([&] { return Control(window, kStatus).text == text; }));
    const platform::gui::ControlState status = Control(window, kStatus);
    const std::vector<DrawnText> drawn = platform::gui::PaintWindow(status.window);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].fontHeight, kSmallestFontHeight);
    EXPECT_FALSE(Inside(drawn[0].extent, drawn[0].rect))
        << "laid out " << Describe(drawn[0].extent) << " in " << Describe(drawn[0].rect);
    ASSERT_TRUE(platform::gui::PressCloseButton(window));
    EXPECT_TRUE(WaitFor([window] { return !::IsWindow(window); }));
  });
}

}  // namespace
}  // namespace shell_test
