// Message boxes without a person: answered by the test's answerer, by the
// machine's setting, or by the box's default button (logged); a box asked
// for on a worker thread is shown on the UI thread and blocks only the
// worker; a box whose owner goes away ends.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gui_test_support.h"
#include "platform/debug_sink.h"
#include "platform/text.h"

namespace gui_test {
namespace {

using platform::gui::AnswerSource;
using platform::gui::MessageBoxRecord;

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::gui::SetMessageBoxAnswerer({});
    platform::gui::SetShowUnansweredBoxes(false);
    platform::gui::ClearMessageBoxLog();
  }
  void TearDown() override { SetUp(); }

  static MessageBoxRecord Last() {
    const auto log = platform::gui::MessageBoxLog();
    return log.empty() ? MessageBoxRecord{} : log.back();
  }
};

struct ButtonCase {
  UINT type;
  int defaultButton;
};

TEST_F(MessageBoxes, DefaultButtonIsTheNthButtonOfTheBox) {
  const ButtonCase cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON2, IDOK},  // no second button: the first
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONWARNING, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
  };
  for (const ButtonCase& c : cases) {
    EXPECT_EQ(platform::gui::DefaultButton(c.type), c.defaultButton) << std::hex << c.type;
  }
}

TEST_F(MessageBoxes, AnswerNamesOfTheMachineSetting) {
  const std::pair<const char*, int> cases[] = {
      {"ok", IDOK},
      {"cancel", IDCANCEL},
      {"abort", IDABORT},
      {"retry", IDRETRY},
      {"ignore", IDIGNORE},
      {"yes", IDYES},
      {"no", IDNO},
      {"tryagain", IDTRYAGAIN},
      {"continue", IDCONTINUE},
      {"default_button", -1},
      {"Yes", 0},
      {"", 0},
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(platform::gui::AnswerFromName(name), id) << name;
}

TEST_F(MessageBoxes, TestAnswererAnswersFirstAndSeesTheRequest) {
  platform::gui::MessageBoxRequest seen;
  platform::gui::SetMessageBoxAnswerer([&](const platform::gui::MessageBoxRequest& request) {
    seen = request;
    return request.text == L"pass" ? 0 : IDNO;
  });
  // Even where the machine would answer, the test's answer wins.
  EXPECT_EQ(::MessageBoxW(nullptr, L"answer yes", L"Machine caption", MB_YESNO), IDNO);
  EXPECT_EQ(seen.caption, L"Machine caption");
  EXPECT_EQ(seen.type, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(seen.threadId, GetCurrentThreadId());
  EXPECT_EQ(Last().source, AnswerSource::Test);
  // An answerer's 0 leaves the box to the next answerer.
  EXPECT_EQ(::MessageBoxW(nullptr, L"pass", L"Anything", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(Last().source, AnswerSource::DefaultButton);
}

struct MachineCase {
  const wchar_t* caption;
  const wchar_t* text;
  UINT type;
  int answer;
  AnswerSource source;
};

TEST_F(MessageBoxes, MachineSettingAnswersByCaptionAndTextElseTheDefaultButton) {
  const MachineCase cases[] = {
      // Both parts match the first rule.
      {L"Machine caption here", L"Please answer yes now", MB_YESNO, IDYES, AnswerSource::Machine},
      // The caption matches but not the text: no rule answers.
      {L"Machine caption", L"something else", MB_YESNO | MB_DEFBUTTON2, IDNO,
       AnswerSource::DefaultButton},
      // "default_button" takes the box's default.
      {L"Any", L"press the default", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL,
       AnswerSource::Machine},
      // An answer the box has no button for takes its default button.
      {L"Only OK", L"Fw Update Done\n", MB_OK, IDOK, AnswerSource::Machine},
      // Parts are case-sensitive.
      {L"machine caption", L"answer yes", MB_YESNO, IDYES, AnswerSource::DefaultButton},
  };
  for (const MachineCase& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text));
    EXPECT_EQ(::MessageBoxW(nullptr, c.text, c.caption, c.type), c.answer);
    EXPECT_EQ(Last().source, c.source);
    EXPECT_EQ(Last().answer, c.answer);
  }
}

TEST_F(MessageBoxes, UnansweredBoxWithoutDisplayTakesTheDefaultButtonAndSaysSo) {
  ASSERT_FALSE(platform::gui::HasDisplay());
  platform::debug::ClearCaptured();
  EXPECT_EQ(::MessageBoxW(nullptr, L"Shutdown now ?", L"Question", MB_YESNO | MB_DEFBUTTON2), IDNO);
  const auto lines = platform::debug::Captured();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().text,
            L"MessageBox \"Question\": \"Shutdown now ?\" -> IDNO (default button, no answer "
            L"given)\n");
  // No caption: Windows' "Error".
  EXPECT_EQ(::MessageBoxW(nullptr, L"text", nullptr, MB_OK), IDOK);
  EXPECT_EQ(Last().request.caption, L"Error");
}

TEST_F(MessageBoxes, AfxMessageBoxIsCaptionedWithTheProgramsName) {
  EXPECT_EQ(AfxMessageBox(L"Fw Update Done\n"), IDOK);
  EXPECT_EQ(Last().request.caption, L"Flashwright");
  EXPECT_EQ(Last().request.type, static_cast<UINT>(MB_OK));
}

// A window's box without a caption takes the application's name as
// AfxMessageBox does; a caption given is kept, an empty one too.
TEST_F(MessageBoxes, AWindowsBoxWithoutCaptionIsCaptionedWithTheProgramsName) {
  CWnd window;
  EXPECT_EQ(window.MessageBox(L"Fw Update Fail\n"), IDOK);
  EXPECT_EQ(Last().request.caption, L"Flashwright");
  EXPECT_EQ(Last().request.text, L"Fw Update Fail\n");
  EXPECT_EQ(Last().request.type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(window.MessageBox(L"text", L"Warning", MB_OKCANCEL), IDOK);
  EXPECT_EQ(Last().request.caption, L"Warning");
  EXPECT_EQ(window.MessageBox(L"text", L""), IDOK);
  EXPECT_EQ(Last().request.caption, L"");
}

TEST_F(MessageBoxes, WorkerBoxIsShownOnTheUiThreadAndBlocksOnlyTheWorker) {
  platform::gui::SetShowUnansweredBoxes(true);
  TestDialog dialog;
  int answer = 0;
  DWORD workerId = 0;
  std::vector<platform::gui::MessageBoxRequest> open;
  bool uiServedMeanwhile = false;
  dialog.script = [&](TestDialog& self) {
    std::thread worker([&] {
      workerId = GetCurrentThreadId();
      answer = ::MessageBoxW(nullptr, L"All Data will be deleted\r\nConfirm to go on ?", L"Worker",
                             MB_YESNO | MB_ICONSTOP);
    });
    ASSERT_TRUE(WaitFor([] { return !platform::gui::OpenMessageBoxes().empty(); }));
    // The dialog's thread still handles its messages while the box is open.
    ::PostMessageW(self.m_hWnd, WM_TEST_RECORD, 1, 0);
    uiServedMeanwhile = WaitFor([&] { return !self.recorder.WParams(WM_TEST_RECORD).empty(); });
    open = platform::gui::OpenMessageBoxes();
    EXPECT_FALSE(platform::gui::PressMessageBoxButton(IDOK));  // no such button
    EXPECT_TRUE(platform::gui::PressMessageBoxButton(IDNO));
    worker.join();
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(uiServedMeanwhile);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].caption, L"Worker");
  EXPECT_EQ(open[0].threadId, workerId);
  EXPECT_EQ(answer, IDNO);
  EXPECT_EQ(Last().source, AnswerSource::Person);
  EXPECT_TRUE(platform::gui::OpenMessageBoxes().empty());
}

TEST_F(MessageBoxes, BoxEndsWhenItsOwnerIsDestroyed) {
  platform::gui::SetShowUnansweredBoxes(true);
  TestDialog dialog;
  int answer = -1;
  bool ownerGoneAfterBox = false;
  std::thread worker;
  dialog.onInit = [&](TestDialog& self) {
    // The worker ends the program while the box is open.
    worker = std::thread([hwnd = self.m_hWnd] {
      WaitFor([] { return !platform::gui::OpenMessageBoxes().empty(); });
      ::PostMessageW(hwnd, WM_TEST_DESTROY, 0, 0);
    });
    answer = self.MessageBox(L"Fw Update Done\n", L"Done", MB_OK);
    ownerGoneAfterBox = self.m_hWnd == nullptr;
  };
  EXPECT_EQ(dialog.DoModal(), -1);
  worker.join();
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(ownerGoneAfterBox);
  EXPECT_EQ(Last().source, AnswerSource::OwnerDestroyed);
}

struct BadSetting {
  const char* variable;  // makes the test program's machine malformed
  const char* message;
};

TEST_F(MessageBoxes, MalformedMachineSettingStopsTheProcessNamingTheField) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const BadSetting cases[] = {
      {"GUI_TESTS_BAD_ANSWER",
       "machine\\.json: message_boxes\\.answers\\[3\\]\\.answer: unknown answer \"maybe\""},
      {"GUI_TESTS_BAD_SHAPE", "machine\\.json: message_boxes\\.answers: not an array"},
      // Taken for no caption, it would answer every box.
      {"GUI_TESTS_NULL_CAPTION",
       "machine\\.json: message_boxes\\.answers\\[3\\]\\.caption: null is not text"},
      {"GUI_TESTS_BAD_ACTION",
       "machine\\.json: user_actions\\[0\\]: neither \"choose\" nor \"click\""},
  };
  for (const BadSetting& c : cases) {
    ::setenv(c.variable, "1", 1);
    EXPECT_EXIT((void)::MessageBoxW(nullptr, L"x", L"x", MB_OK), ::testing::ExitedWithCode(1),
                c.message);
    ::unsetenv(c.variable);
  }
}

}  // namespace
}  // namespace gui_test
