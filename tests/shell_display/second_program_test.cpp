// With a display, a program started while another one runs on the PC puts
// its box in front of the person before any window of its own exists: the
// person reads it and answers, and the program ends with its exit code
// without touching the drive. This test program runs this one case in a
// process that has made no window before the program starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "FlashwrightApp.h"
#include "platform/debug_sink.h"
#include "platform/gui_testing.h"
#include "shell_test_support.h"
#include "trace_records.h"

namespace shell_test {
namespace {

// The exit code the README names for a program that finds another one
// running (Windows' ERROR_ALREADY_EXISTS).
constexpr int kAnotherProgramRuns = 183;

TEST(SecondProgramOnADisplay, ShowsItsBoxToThePersonAndEndsWithoutTouchingTheDrive) {
  ASSERT_TRUE(platform::gui::HasDisplay()) << "run under Xvfb (xvfb-run)";
  ASSERT_EQ(platform::gui::UiThreadId(), 0u) << "a window was made before the program";
  std::filesystem::create_directories(ProgramFolder());
  std::filesystem::remove(ProgramFolder() / "setting.ini");  // attended
  // The first program holds the PC's one name.
  HANDLE first = CreateMutexW(nullptr, FALSE, kOneProgramMutexName);
  ASSERT_NE(first, nullptr);
  const test_support::TraceWindow trace;
  platform::gui::ClearMessageBoxLog();

  // The person at the screen reads the box that comes up and answers it.
  std::vector<platform::gui::MessageBoxRequest> shown;
  bool answered = false;
  std::thread person([&] {
    (void)WaitFor([] {
      return platform::gui::UiThreadId() != 0 && !platform::gui::OpenMessageBoxes().empty();
    });
    shown = platform::gui::OpenMessageBoxes();
    answered = platform::gui::PressMessageBoxButton(IDOK);
  });
  int exitCode = -1;
  {
    CFlashwrightApp app;
    exitCode = AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
  }
  person.join();

  EXPECT_EQ(exitCode, kAnotherProgramRuns);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, L"Another Flashwright is running on this PC!");
  EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
  EXPECT_TRUE(answered);
  const std::vector<platform::gui::MessageBoxRecord> boxes = platform::gui::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].answer, IDOK);
  EXPECT_EQ(boxes[0].source, platform::gui::AnswerSource::Person);
  // Nothing reached a drive, nor the program's registry key or a process.
  EXPECT_TRUE(trace.Records().empty());
  ASSERT_TRUE(CloseHandle(first));
}

}  // namespace
}  // namespace shell_test
