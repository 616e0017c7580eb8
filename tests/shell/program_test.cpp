// The program from start to close against a machine: it scans, shows what
// the scan found, answers the worker's and the engine's messages, and ends
// cleanly when its window is closed.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FlashwrightApp.h"
#include "MessageText.h"
#include "Messages.h"
#include "OperationOwner.h"
#include "OwnedText.h"
#include "TestThread.h"
#include "kept_picture.h"
#include "platform/debug_sink.h"
#include "shell_test_support.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "trace_records.h"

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
    // The picture stays beside the test program (in the build tree) for a
    // look at the window, never in the folder the test was started from.
    const test_support::KeptPicture png(ChineseMachine() ? "shell_window_zh" : "shell_window_en");
    EXPECT_TRUE(platform::gui::GrabWindow(window, png.Taken()));
    EXPECT_GT(std::filesystem::file_size(png.Taken()), 0u);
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
    // No drive was read at that position: a failure, never "up to date".
    const wchar_t* unread = Text(L"Read device information fail!", L"读取设备信息失败!");
    ASSERT_TRUE(::PostThreadMessageW(worker, WM_SELECT_DEVICE, 3, 0));
    EXPECT_TRUE(WaitFor([&] {
      return Control(window, kStatus).text == unread && Control(window, kStatusButton).hasIcon;
    }));
    EXPECT_FALSE(Control(window, kUpdate).enabled);
    ::SetWindowTextW(::GetDlgItem(window, kStatus), L"");
    ASSERT_TRUE(::PostThreadMessageW(worker, WM_UPDATE_FW, static_cast<WPARAM>(-1), 0));
    EXPECT_TRUE(WaitFor([&] { return Control(window, kStatus).text == unread; }));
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

// The worker answers a refused selection or request with its text alone,
// and a failed one with the same answer and then the failure: the refusal
// shows its text and turns the update button off, the failure adds the fail
// icon and colour (and shows a window SILENCE_MODE kept hidden).
TEST(Program, AFailedRequestShowsTheFailIconARefusalDoesNot) {
  RunProgram([](CFlashwrightDlg& dialog, HWND window) {
    const auto statusIcon = [&dialog] {
      HICON icon = nullptr;
      platform::gui::RunOnUiThread([&] { icon = dialog.m_btnStatus.GetIconIn(); });
      return icon;
    };
    const HICON before = statusIcon();
    ASSERT_NE(before, dialog.m_hIconFail);
    wchar_t refusal[64] = L"FW on device is already up to date!";
    ASSERT_TRUE(PostOwnedString(window, WM_SELECT_DEVICE_RESULT, 0, refusal));
    EXPECT_TRUE(WaitFor([&] { return Control(window, kStatus).text == refusal; }));
    EXPECT_FALSE(Control(window, kUpdate).enabled);
    EXPECT_EQ(statusIcon(), before);

    wchar_t failure[64] = L"Write configuration image fail!";
    ASSERT_TRUE(PostOwnedString(window, WM_SELECT_DEVICE_RESULT, 0, failure));
    ASSERT_TRUE(PostOwnedString(window, WM_SHOW_DEVICE_MESSAGE, 0, failure));
    EXPECT_TRUE(WaitFor([&] { return statusIcon() == dialog.m_hIconFail; }));
    EXPECT_EQ(Control(window, kStatus).text, failure);
    EXPECT_FALSE(Control(window, kUpdate).enabled);
    Close(window);
  });
}

bool Logged(const std::string& line) {
  const auto lines = test_support::DebugLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each listed drive shows its name; a name of blanks, or none, shows as
// "Quenrix Disk". The first entry is selected.
TEST(Program, TheListShowsEachNameAndABlankOneAsQuenrixDisk) {
  RunProgram([](CFlashwrightDlg&, HWND window) {
    wchar_t names[kDeviceNameTableChars] = {};
    std::wcscpy(&names[0], L"   ");
    std::wcscpy(&names[kDeviceNameChars], L"QRX QC1200 512GB QC12A0000000001");
    platform::debug::ClearCaptured();
    ASSERT_TRUE(PostOwnedText(window, WM_UPDATE_DEVICE_LIST, 3, names, kDeviceNameTableChars));
    ASSERT_TRUE(WaitFor([&] { return ListSelected(window, 3); }));
    const ControlState combo = Control(window, kCombo);
    EXPECT_EQ(combo.items,
              (std::vector<std::wstring>{L"Quenrix Disk", L"QRX QC1200 512GB QC12A0000000001",
                                         L"Quenrix Disk"}));
    EXPECT_EQ(combo.selection, 0);
    const std::string where = "CFlashwrightDlg::OnUpdateQxDeviceList -> devId : ";
    EXPECT_TRUE(Logged(where + "Quenrix Disk , index : 0\n"));
    EXPECT_TRUE(Logged(where + "QRX QC1200 512GB QC12A0000000001 , index : 1\n"));
    EXPECT_TRUE(Logged(where + "Quenrix Disk , index : 2\n"));
    Close(window);
  });
}

// The CRC of the ROM file of the selected drive's family (QC1300.bin
// without one) covers the file made up with zero bytes to whole 512-byte
// units; a file that cannot be opened leaves no CRC (all ones), never the
// value of an earlier request.
TEST(Program, TheRomCodeCrcCoversTheFileZeroFilledToWholeUnits) {
  const auto folder = ProgramFolder() / "Res" / "rom";
  std::filesystem::create_directories(folder);
  const struct {
    const char* name;
    size_t fileBytes;  // 0: no file
    size_t crcBytes;
  } cases[] = {{"1000 bytes read as 1024", 1000, 1024},
               {"1024 bytes as they are", 1024, 1024},
               {"no file", 0, 0}};
  RunProgram([&](CFlashwrightDlg& dialog, HWND window) {
    dialog.m_strFwPath = L"C:\\Program Files\\Flashwright\\Res\\rom\\";
    for (const auto& each : cases) {
      SCOPED_TRACE(each.name);
      std::string content;
      for (size_t i = 0; i < each.fileBytes; ++i) content.push_back(static_cast<char>(i * 7 + 1));
      std::filesystem::remove(folder / "QC1300.bin");
      if (each.fileBytes != 0) std::ofstream(folder / "QC1300.bin", std::ios::binary) << content;
      dialog.RomCodeCrc = 0x5A5A5A5A;
      EXPECT_EQ(::SendMessageW(window, WM_GET_ROM_CODE_CRC, 0, 0), 0);
      content.resize(each.crcBytes, '\0');
      const DWORD expected =
          each.fileBytes == 0
              ? kNoRomCodeCrc
              : static_cast<DWORD>(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                         static_cast<uInt>(content.size())));
      EXPECT_EQ(dialog.RomCodeCrc, expected);
    }
    Close(window);
  });
  std::filesystem::remove_all(folder);
}

// Only the quit button removes the logon task before the program closes;
// the caption's close button and the worker's auto-close leave it.
TEST(Program, OnlyTheQuitButtonRemovesTheLogonTask) {
  const struct {
    const char* name;
    std::function<void(HWND)> close;
    size_t tasksLeft;
  } cases[] = {
      {"caption close button", [](HWND w) { EXPECT_TRUE(platform::gui::PressCloseButton(w)); }, 1},
      {"auto-close", [](HWND w) { EXPECT_TRUE(::PostMessageW(w, WM_AUTO_CLOSE_TOOL, 0, 0)); }, 1},
      {"quit button", [](HWND w) { EXPECT_TRUE(platform::gui::Click(::GetDlgItem(w, IDCANCEL))); },
       0},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    platform::debug::ClearCaptured();
    const ProgramRun run = RunProgram([&](CFlashwrightDlg& dialog, HWND window) {
      ASSERT_EQ(dialog.RegisterAutoRun(), 1);
      each.close(window);
      EXPECT_TRUE(WaitFor([window] { return !::IsWindow(window); }));
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(sim::RegisteredTasks(sim::Machine::Current().Folder()).size(), each.tasksLeft);
    const bool autoClose = std::string(each.name) == "auto-close";
    EXPECT_EQ(Logged("CFlashwrightDlg::OnAutoCloseTool -> Enter......\n"), autoClose);
    EXPECT_EQ(Logged("CFlashwrightDlg::OnAutoCloseTool -> Exit......\n"), autoClose);
  }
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

// A program started while another one runs on the PC (here this process
// holds the PC's one name, as the other program would) touches no drive: it
// says so (a box; with LAZY_MODE only a line of its debug output), ends with
// its own exit code, 183, and leaves the name to its holder. A name the
// program cannot take at all (another kind of object holds it, so
// CreateMutexW fails) counts the same: the program cannot tell that no other
// one runs. Once the holder is gone, the next start runs.
TEST(Program, ASecondProgramSaysSoAndEndsWithoutTouchingADrive) {
  const std::wstring text =
      Text(L"Another Flashwright is running on this PC!", L"此电脑上已有 Flashwright 在运行!");
  const std::filesystem::path settings = ProgramFolder() / "setting.ini";
  std::filesystem::create_directories(ProgramFolder());
  const struct {
    const char* row;
    bool lazy;
    bool mutexHolds;  // else an event of that name, which no mutex can open
  } cases[] = {
      {"attended", false, true}, {"LAZY_MODE", true, true}, {"name refused", false, false}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    std::ofstream(settings) << "[AP_SECTION]\nLAZY_MODE=" << (each.lazy ? 1 : 0) << "\n";
    HANDLE other = each.mutexHolds ? CreateMutexW(nullptr, FALSE, kOneProgramMutexName)
                                   : CreateEventW(nullptr, TRUE, FALSE, kOneProgramMutexName);
    ASSERT_NE(other, nullptr);
    // What the program's CreateMutexW meets while `other` holds the name:
    // the mutex as it exists, or nothing when an event holds the name.
    const auto expectHolder = [&each] {
      SetLastError(0xDEADBEEF);
      HANDLE opened = CreateMutexW(nullptr, FALSE, kOneProgramMutexName);
      if (each.mutexHolds) {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        ASSERT_TRUE(CloseHandle(opened));
      } else {
        EXPECT_EQ(opened, nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
      }
    };
    expectHolder();
    std::vector<std::wstring> boxes;
    platform::gui::SetMessageBoxAnswerer([&boxes](const platform::gui::MessageBoxRequest& box) {
      boxes.push_back(box.text);
      return IDOK;
    });
    platform::debug::ClearCaptured();
    const test_support::TraceWindow trace;
    int exitCode = -1;
    // A program that opens its window after all is closed again.
    std::atomic<bool> ended{false};
    std::atomic<bool> windowOpened{false};
    std::thread closer([&] {
      HWND window = nullptr;
      WaitFor([&] {
        CWnd* main = AfxGetMainWnd();
        window = main != nullptr ? main->GetSafeHwnd() : nullptr;
        return ended.load() || (window != nullptr && ::IsWindow(window));
      });
      if (ended.load()) return;
      windowOpened = true;
      (void)platform::gui::PressCloseButton(window);
    });
    {
      CFlashwrightApp app;
      exitCode = AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    }
    ended = true;
    closer.join();
    platform::gui::SetMessageBoxAnswerer({});
    EXPECT_FALSE(windowOpened.load());
    // The number the README names, not the program's constant for it.
    EXPECT_EQ(exitCode, 183);
    EXPECT_TRUE(trace.Records().empty());
    EXPECT_EQ(boxes, each.lazy ? std::vector<std::wstring>{} : std::vector<std::wstring>{text});
    const std::vector<std::string> lines = test_support::DebugLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "CFlashwrightApp::InitInstance -> " + platform::ToUtf8(text) + "\n"),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.rfind("CFlashwrightDlg::", 0) == 0 ||
                                     line.rfind("CTestThread::", 0) == 0;
                            }),
              0);
    for (wchar_t** table : MessageTables) EXPECT_EQ(table, nullptr);
    expectHolder();  // the holder still holds the name
    ASSERT_TRUE(CloseHandle(other));
  }
  std::filesystem::remove(settings);
  const ProgramRun run = RunProgram([](CFlashwrightDlg&, HWND window) { Close(window); });
  EXPECT_EQ(run.exitCode, 0);
}

// The framework's warnings that the dialog could not be created come only
// when it could not: a normal close (the window destroyed at the worker's
// close request, which ends the modal run with -1 too) writes neither, a
// dialog whose window cannot be made writes both. Here the windows run on
// this thread (the first program opened its window on it), so a program
// started on another thread cannot make its dialog's window.
TEST(Program, TheCreationWarningsComeOnlyWhenTheDialogCannotBeCreated) {
  const std::vector<std::string> warnings = {
      "Warning: dialog creation failed, so application is terminating unexpectedly.\n",
      "Warning: if you are using MFC controls on the dialog, you cannot #define "
      "_AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n"};
  const auto written = [](const std::string& line) {
    const std::vector<std::string> lines = test_support::DebugLines();
    return std::count(lines.begin(), lines.end(), line);
  };
  platform::debug::ClearCaptured();
  const ProgramRun closed = RunProgram([](CFlashwrightDlg&, HWND window) { Close(window); });
  EXPECT_EQ(closed.exitCode, 0);
  for (const std::string& warning : warnings) EXPECT_EQ(written(warning), 0) << warning;

  platform::debug::ClearCaptured();
  int exitCode = -1;
  bool tablesFreed = false;
  std::thread elsewhere([&] {
    CFlashwrightApp app;
    exitCode = AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    tablesFreed = std::all_of(std::begin(MessageTables), std::end(MessageTables),
                              [](wchar_t** table) { return table == nullptr; });
  });
  elsewhere.join();
  EXPECT_EQ(exitCode, 0);
  EXPECT_TRUE(tablesFreed);
  for (const std::string& warning : warnings) EXPECT_EQ(written(warning), 1) << warning;
}

}  // namespace
}  // namespace shell_test
