// The program from start to close against a machine: it scans, shows what
// the scan found, answers the worker's and the engine's messages, and ends
// cleanly when its window is closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Messages.h"
#include "OwnedText.h"
#include "TestThread.h"
#include "shell_test_support.h"

namespace shell_test {
namespace {

using platform::gui::ControlState;

constexpr int kStatusButton = 1000;
constexpr int kCombo = 1001;
constexpr int kProgress = 1002;
constexpr int kTitle = 1003;
constexpr int kStatus = 1004;
constexpr int kUpdate = 1005;
constexpr int kRescan = 1006;

const wchar_t* Text(const wchar_t* english, const wchar_t* chinese) {
  return ChineseMachine() ? chinese : english;
}

void Close(HWND window) {
  ASSERT_TRUE(platform::gui::PressCloseButton(window));
  EXPECT_TRUE(WaitFor([window] { return !::IsWindow(window); }));
}

// A machine without the maker's drives shows the empty list.
TEST(Program, StartsScansShowsTheEmptyListAndClosesCleanly) {
  platform::gui::WindowState seen;
  const ProgramRun run = RunProgram([&](CFlashwrightDlg&, HWND window) {
    seen = platform::gui::ReadWindow(window);
    const auto png = std::filesystem::current_path() /
                     (ChineseMachine() ? "shell_window_zh.png" : "shell_window_en.png");
    EXPECT_TRUE(platform::gui::GrabWindow(window, png));
    EXPECT_GT(std::filesystem::file_size(png), 0u);
    Close(window);
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.tablesFreed);
  EXPECT_TRUE(seen.visible);
  EXPECT_EQ(seen.caption.rfind(L"Flashwright ", 0), 0u) << seen.caption;
  const auto find = [&](int id) {
    for (const ControlState& c : seen.controls) {
      if (c.id == id) return c;
    }
    return ControlState{};
  };
  EXPECT_EQ(find(kTitle).text, Text(L"Device List:", L"设备列表:"));
  EXPECT_TRUE(find(kStatus).shown);
  EXPECT_EQ(find(kStatus).text, Text(L"No Device", L"未检测到设备"));
  EXPECT_FALSE(find(kProgress).shown);
  EXPECT_TRUE(find(kCombo).items.empty());
  EXPECT_FALSE(find(kUpdate).enabled);
  EXPECT_TRUE(find(kUpdate).hasIcon);
  EXPECT_FALSE(find(kStatusButton).enabled);
  EXPECT_TRUE(find(kStatusButton).hasIcon);
  EXPECT_TRUE(find(kRescan).enabled);
  EXPECT_TRUE(find(kRescan).hasIcon);
  EXPECT_TRUE(find(IDCANCEL).hasIcon);
}

TEST(Program, TheQuitButtonClosesTheProgram) {
  const ProgramRun run = RunProgram([](CFlashwrightDlg&, HWND window) {
    EXPECT_TRUE(platform::gui::Click(::GetDlgItem(window, IDCANCEL)));
    EXPECT_TRUE(WaitFor([window] { return !::IsWindow(window); }));
  });
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.tablesFreed);
}

TEST(Program, ASelectionOutsideTheListIsAnsweredAsAMissingDrive) {
  RunProgram([](CFlashwrightDlg& dialog, HWND window) {
    const DWORD worker = dialog.m_pTestThread->m_nThreadID;
    ASSERT_TRUE(::PostThreadMessageW(worker, WM_SELECT_DEVICE, 3, 0));
    const wchar_t* upToDate =
        Text(L"FW on device is already up to date!", L"此设备固件已是最新版本, 无需更新!");
    EXPECT_TRUE(WaitFor([&] { return Control(window, kStatus).text == upToDate; }));
    EXPECT_FALSE(Control(window, kUpdate).enabled);
    ASSERT_TRUE(::PostThreadMessageW(worker, WM_UPDATE_FW, static_cast<WPARAM>(-1), 0));
    EXPECT_TRUE(WaitFor([&] { return Control(window, kStatusButton).hasIcon; }));
    Close(window);
  });
}

// A text posted as an owned copy reaches the dialog whole although the
// sender's buffer is overwritten at once; messages without a handler change
// nothing.
TEST(Program, ResultsShowTheirTextsAndUnhandledMessagesChangeNothing) {
  RunProgram([](CFlashwrightDlg&, HWND window) {
    wchar_t buffer[64] = L"Step 3 failed";
    ASSERT_TRUE(PostOwnedString(window, WM_SHOW_DEVICE_MESSAGE, 0, buffer));
    buffer[0] = L'X';
    EXPECT_TRUE(WaitFor([&] { return Control(window, kStatus).text == L"Step 3 failed"; }));

    ASSERT_TRUE(::PostMessageW(window, WM_UPDATE_PROGRESS, 40, 0));
    EXPECT_TRUE(WaitFor([&] { return Control(window, kProgress).shown; }));
    EXPECT_EQ(Control(window, kProgress).position, 40);
    EXPECT_FALSE(Control(window, kStatus).shown);

    const auto before = platform::gui::ReadWindow(window);
    for (UINT message : {WM_MP_FLOW_FAIL, WM_FLASH_ID_RESULT, WM_STEP_END}) {
      ASSERT_TRUE(::PostMessageW(window, message, 0, 0));
    }
    ASSERT_TRUE(::PostMessageW(window, WM_UPDATE_PROGRESS, 41, 0));  // a marker after them
    EXPECT_TRUE(WaitFor([&] { return Control(window, kProgress).position == 41; }));
    const auto after = platform::gui::ReadWindow(window);
    ASSERT_EQ(before.controls.size(), after.controls.size());
    for (size_t i = 0; i < before.controls.size(); ++i) {
      if (before.controls[i].id == kProgress) continue;  // the marker's
      EXPECT_EQ(before.controls[i].text, after.controls[i].text) << before.controls[i].id;
      EXPECT_EQ(before.controls[i].shown, after.controls[i].shown) << before.controls[i].id;
    }

    ASSERT_TRUE(::PostMessageW(window, WM_SHOW_DEVICE_MESSAGE, 1, 0));
    const wchar_t* pass =
        Text(L"New firmware is ready for device.\r\nPlease power off and restart to take effect.",
             L"固件更新成功。\r\n请关机并重新开机。");
    EXPECT_TRUE(WaitFor([&] { return Control(window, kStatus).text == pass; }));

    ASSERT_TRUE(::PostMessageW(window, WM_MP_FINISHED, 0, 0));
    EXPECT_TRUE(WaitFor([&] {
      return Control(window, kStatus).text == Text(L"Device operation fail", L"设备操作失败");
    }));
    Close(window);
  });
}

// With SILENCE_MODE the window stays hidden through the start, the scan and
// a pass, and appears when a failure text is shown.
TEST(Program, SilenceModeKeepsTheWindowHiddenUntilAFailureIsShown) {
  std::filesystem::create_directories(ProgramFolder());
  const std::filesystem::path settings = ProgramFolder() / "setting.ini";
  std::ofstream(settings) << "[AP_SECTION]\nSILENCE_MODE=1\n";
  bool hiddenAtStart = false;
  bool hiddenAfterPass = false;
  bool shownByFailure = false;
  RunProgram([&](CFlashwrightDlg&, HWND window) {
    hiddenAtStart = !platform::gui::ReadWindow(window).visible;
    ASSERT_TRUE(::PostMessageW(window, WM_SHOW_DEVICE_MESSAGE, 1, 0));
    ASSERT_TRUE(::PostMessageW(window, WM_UPDATE_PROGRESS, 41, 0));  // a marker after it
    EXPECT_TRUE(WaitFor([&] { return Control(window, kProgress).position == 41; }));
    hiddenAfterPass = !platform::gui::ReadWindow(window).visible;
    wchar_t buffer[64] = L"Step 3 failed";
    ASSERT_TRUE(PostOwnedString(window, WM_SHOW_DEVICE_MESSAGE, 0, buffer));
    shownByFailure = WaitFor([&] { return platform::gui::ReadWindow(window).visible; });
    Close(window);
  });
  std::filesystem::remove(settings);
  EXPECT_TRUE(hiddenAtStart);
  EXPECT_TRUE(hiddenAfterPass);
  EXPECT_TRUE(shownByFailure);
}

}  // namespace
}  // namespace shell_test
