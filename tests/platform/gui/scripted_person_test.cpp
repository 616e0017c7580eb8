// The scripted person of an unattended run: actions taken in order, each
// on its trigger (a debugger output text, or a posted message its window
// handled), on the UI thread after what was queued there; an action that
// cannot be done is logged as such; the machine's setting is the script a
// process starts with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gui_test_support.h"
#include "platform/debug_sink.h"

namespace gui_test {
namespace {

using platform::machine::UserAction;

constexpr UINT WM_TEST_TRIGGER = WM_USER + 40;  // handled by nothing but the dispatch

bool Logged(const std::wstring& line) {
  for (const platform::debug::Record& record : platform::debug::Captured()) {
    if (record.text == line) return true;
  }
  return false;
}

class ScriptedPerson : public ::testing::Test {
 protected:
  void SetUp() override { platform::debug::ClearCaptured(); }
  void TearDown() override { platform::gui::SetScriptedActions({}); }

  // A dialog with three combo entries and the update button enabled.
  static void Prepare(TestDialog& self) {
    for (const wchar_t* entry : {L"first", L"second", L"third"}) self.combo.AddString(entry);
    self.combo.SetCurSel(0);
    self.update.EnableWindow(TRUE);
  }
};

// The second action's text, shown before the first was triggered, starts
// nothing; the message trigger acts only after the window handled it; the
// choice comes before the click.
TEST_F(ScriptedPerson, ActionsTakeTheirTriggersInOrder) {
  platform::gui::SetScriptedActions({
      {.afterDebugText = L"flow one ended",
       .comboId = kCombo,
       .comboEntry = 2,
       .buttonId = kUpdate},
      {.afterMessage = WM_TEST_RECORD, .buttonId = kUpdate},
  });
  TestDialog dialog;
  dialog.onInit = Prepare;
  std::vector<std::wstring> eventsBeforeText;
  int selection = -1;
  dialog.script = [&](TestDialog& self) {
    ::PostMessageW(self.m_hWnd, WM_TEST_RECORD, 7, 0);  // the second's trigger, too early
    ASSERT_TRUE(WaitFor([&] { return !self.recorder.WParams(WM_TEST_RECORD).empty(); }));
    ::OutputDebugStringW(L"worker: flow one ended\n");
    ASSERT_TRUE(WaitFor([&] { return self.updates == 1; }));
    eventsBeforeText = self.events;
    ::PostMessageW(self.m_hWnd, WM_TEST_RECORD, 8, 0);
    ASSERT_TRUE(WaitFor([&] { return self.updates == 2; }));
    ::OutputDebugStringW(L"worker: flow one ended\n");  // no action left
    selection = self.combo.GetCurSel();
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(selection, 2);
  EXPECT_EQ(dialog.selectionChanges, 1);
  EXPECT_EQ(dialog.updates, 2);
  ASSERT_GE(eventsBeforeText.size(), 2u);
  EXPECT_EQ(std::vector<std::wstring>(eventsBeforeText.end() - 2, eventsBeforeText.end()),
            (std::vector<std::wstring>{L"selchange", L"update"}));
  // The second click came after the message that started it was handled.
  const std::vector<Handled> handled = dialog.recorder.All();
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[1].wParam, 8u);
  EXPECT_TRUE(Logged(L"UserAction: choose entry 2 of control 1001, click button 1005\n"));
  EXPECT_TRUE(Logged(L"UserAction: click button 1005\n"));
}

// The person's own log line is no trigger: an action waiting for a text
// that the line before it logged waits for the text itself.
TEST_F(ScriptedPerson, ItsOwnLogLineTriggersNothing) {
  platform::gui::SetScriptedActions({
      {.afterDebugText = L"flow one ended", .buttonId = kUpdate},
      {.afterDebugText = L"click button", .buttonId = kUpdate},
  });
  TestDialog dialog;
  dialog.onInit = Prepare;
  int updatesBeforeText = -1;
  dialog.script = [&updatesBeforeText](TestDialog& self) {
    ::OutputDebugStringW(L"worker: flow one ended\n");
    ASSERT_TRUE(WaitFor([] { return Logged(L"UserAction: click button 1005\n"); }));
    // Two markers, the second posted once the first was handled: whatever
    // the first click queued on the UI thread has run by then.
    for (WPARAM marker : {1u, 2u}) {
      ::PostMessageW(self.m_hWnd, WM_TEST_RECORD, marker, 0);
      ASSERT_TRUE(WaitFor([&] { return self.recorder.WParams(WM_TEST_RECORD).size() == marker; }));
    }
    updatesBeforeText = self.updates;
    ::OutputDebugStringW(L"worker: click button of the next step\n");
    ASSERT_TRUE(WaitFor([&] { return self.updates == 2; }));
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(updatesBeforeText, 1);
  EXPECT_EQ(dialog.updates, 2);
}

// An action that only chooses clicks nothing, and its line names the
// choice alone.
TEST_F(ScriptedPerson, AChoiceAloneClicksNothing) {
  platform::gui::SetScriptedActions(
      {{.afterMessage = WM_TEST_TRIGGER, .comboId = kCombo, .comboEntry = 1}});
  TestDialog dialog;
  dialog.onInit = Prepare;
  int selection = -1;
  dialog.script = [&selection](TestDialog& self) {
    ::PostMessageW(self.m_hWnd, WM_TEST_TRIGGER, 0, 0);
    EXPECT_TRUE(WaitFor([] { return Logged(L"UserAction: choose entry 1 of control 1001\n"); }));
    selection = self.combo.GetCurSel();
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(selection, 1);
  EXPECT_EQ(dialog.selectionChanges, 1);
  EXPECT_EQ(dialog.updates, 0);
}

struct ImpossibleCase {
  const char* name;
  UserAction action;
  bool enableUpdate;
  const wchar_t* line;
};

// What a person could not do is not done, and says so; the combo keeps its
// entry and no click follows a failed choice.
TEST_F(ScriptedPerson, AnImpossibleActionIsLoggedAndChangesNothing) {
  const ImpossibleCase cases[] = {
      {"disabled button",
       {.afterMessage = WM_TEST_TRIGGER, .buttonId = kUpdate},
       false,
       L"UserAction: click button 1005 -> not possible\n"},
      {"no such control",
       {.afterMessage = WM_TEST_TRIGGER, .buttonId = 4242},
       true,
       L"UserAction: click button 4242 -> not possible\n"},
      {"entry out of range",
       {.afterMessage = WM_TEST_TRIGGER, .comboId = kCombo, .comboEntry = 3, .buttonId = kUpdate},
       true,
       L"UserAction: choose entry 3 of control 1001, click button 1005 -> not possible\n"},
  };
  for (const ImpossibleCase& c : cases) {
    SCOPED_TRACE(c.name);
    platform::debug::ClearCaptured();
    platform::gui::SetScriptedActions({c.action});
    TestDialog dialog;
    dialog.onInit = [&c](TestDialog& self) {
      Prepare(self);
      self.update.EnableWindow(c.enableUpdate ? TRUE : FALSE);
    };
    int selection = -1;
    dialog.script = [&c, &selection](TestDialog& self) {
      ::PostMessageW(self.m_hWnd, WM_TEST_TRIGGER, 0, 0);
      EXPECT_TRUE(WaitFor([&c] { return Logged(c.line); }));
      selection = self.combo.GetCurSel();
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.updates, 0);
    EXPECT_EQ(dialog.selectionChanges, 0);
    EXPECT_EQ(selection, 0);
  }
}

// A process starts with the machine's script: the test program's machine
// carries one when GUI_TESTS_USER_ACTIONS is set (a child of this test).
TEST_F(ScriptedPerson, TheMachinesSettingIsTheScriptAProcessStartsWith) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv("GUI_TESTS_USER_ACTIONS", "1", 1);
  ::setenv("FLASHWRIGHT_DEBUG", "1", 1);
  EXPECT_EXIT(
      {
        TestDialog dialog;
        dialog.onInit = Prepare;
        int selection = -1;
        dialog.script = [&selection](TestDialog& self) {
          ::OutputDebugStringW(L"machine script: choose\n");
          WaitFor([&self] { return self.updates == 1; });
          selection = self.combo.GetCurSel();
        };
        (void)dialog.DoModal();
        std::_Exit(selection == 1 && dialog.updates == 1 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0),
      "UserAction: choose entry 1 of control 1001, click button 1005");
  ::unsetenv("GUI_TESTS_USER_ACTIONS");
  ::unsetenv("FLASHWRIGHT_DEBUG");
}

}  // namespace
}  // namespace gui_test
