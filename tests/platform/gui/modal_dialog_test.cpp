// The modal run of a dialog: what DoModal returns, when the dialog shows,
// the window-position hook that can keep it hidden, and how the caption's
// close button, the system menu and the keyboard reach its handlers.
#include <gtest/gtest.h>

#include "gui_test_support.h"

namespace gui_test {
namespace {

using platform::gui::ReadWindow;

// The name becomes the instantiated test's suffix.
struct EndCase {
  const char* name;
  int code;
};

class ModalEnd : public ::testing::TestWithParam<EndCase> {};

// The empty script ends at once and its thread posts WM_TEST_END with endCode, which EndDialog
// hands back as DoModal's result.
TEST_P(ModalEnd, DoModalReturnsTheCodeEndDialogGotFromAWorkerPost) {
  TestDialog dialog;
  dialog.endCode = GetParam().code;
  dialog.script = [](TestDialog&) {};
  EXPECT_EQ(dialog.DoModal(), GetParam().code);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_EQ(dialog.combo.m_hWnd, nullptr);  // the bound controls went with it
}

// Zero is a code like any other here, distinct from the -1 of a failed run.
INSTANTIATE_TEST_SUITE_P(Codes, ModalEnd,
                         ::testing::Values(EndCase{"ok", IDOK}, EndCase{"cancel", IDCANCEL},
                                           EndCase{"other", 42}, EndCase{"zero", 0}),
                         [](const auto& each) { return std::string(each.param.name); });

// DestroyWindow ends the modal loop without EndDialog, so DoModal has no code to return.
TEST(ModalDialog, DestroyedWithoutEndDialogReturnsMinusOne) {
  TestDialog dialog;
  HWND window = nullptr;
  dialog.script = [&](TestDialog& self) {
    window = self.m_hWnd;
    ::PostMessageW(self.m_hWnd, WM_TEST_DESTROY, 0, 0);
    // Waiting until the window is gone makes the script thread's later WM_TEST_END post fail, so
    // no end code can arrive.
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(window); }));
  };
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_EQ(dialog.label.m_hWnd, nullptr);
}

TEST(ModalDialog, UnknownTemplateCannotRun) {
  // No template is registered under 4711, so the dialog is never created and neither callback
  // runs.
  TestDialog dialog(4711);
  EXPECT_EQ(dialog.DoModal(), -1);
}

TEST(ModalDialog, VisibleTemplateShowsAfterOnInitDialogThroughThePositionHook) {
  TestDialog dialog;
  bool visible = false;
  dialog.script = [&](TestDialog& self) {
    visible = WaitFor([&] { return ReadWindow(self.m_hWnd).visible; });
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(visible);
  // The template's WS_VISIBLE shows the window only after OnInitDialog: init, then the show, then
  // the position change it causes.
  ASSERT_GE(dialog.events.size(), 3u);
  EXPECT_EQ(dialog.events[0], L"init");
  EXPECT_EQ(dialog.events[1], L"showwindow 1");
  EXPECT_EQ(dialog.events[2], L"poschanging");
}

TEST(ModalDialog, TemplateWithoutVisibleStyleShowsWhenTheLoopGoesIdle) {
  TestDialog dialog(kHiddenDialog);
  bool hiddenAtInit = false;
  bool visible = false;
  // Read during init: a template without WS_VISIBLE is still hidden at that point.
  dialog.onInit = [&](TestDialog& self) { hiddenAtInit = !self.IsWindowVisible(); };
  dialog.script = [&](TestDialog& self) {
    visible = WaitFor([&] { return ReadWindow(self.m_hWnd).visible; });
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(hiddenAtInit);
  EXPECT_TRUE(visible);
}

TEST(ModalDialog, PositionHookThatDropsShowWindowKeepsTheDialogHiddenUntilAllowed) {
  TestDialog dialog;
  dialog.keepHidden = true;
  bool hiddenAfterTwoTries = false;
  BOOL wasVisible = TRUE;
  bool shownWhenAllowed = false;
  dialog.script = [&](TestDialog& self) {
    // Both the template's show and the idle show asked, and were refused.
    int tries = 0;
    // The events vector is written by UI-thread handlers, so it is counted on the UI thread; two
    // position changes mean both the template's show and the idle show were tried.
    WaitFor([&] {
      platform::gui::RunOnUiThread([&] {
        tries =
            static_cast<int>(std::count(self.events.begin(), self.events.end(), L"poschanging"));
      });
      return tries >= 2;
    });
    hiddenAfterTwoTries = tries >= 2 && !ReadWindow(self.m_hWnd).visible;
    // Cleared on the UI thread, where the position hook reads the flag.
    platform::gui::RunOnUiThread([&] { self.keepHidden = false; });
    // ShowWindow returns the window's earlier visibility, FALSE while the hook kept it hidden.
    wasVisible = ::ShowWindow(self.m_hWnd, SW_SHOW);
    shownWhenAllowed = ReadWindow(self.m_hWnd).visible;
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(hiddenAfterTwoTries);
  EXPECT_FALSE(wasVisible);
  EXPECT_TRUE(shownWhenAllowed);
}

TEST(ModalDialog, CaptionCloseAsksThroughSysCommandAndOnCloseWithoutEnding) {
  TestDialog dialog;
  bool stillThere = false;
  dialog.script = [&](TestDialog& self) {
    // The close button arrives as SC_CLOSE through OnSysCommand and then as WM_CLOSE, whose
    // handler only counts, so nothing ends the dialog.
    ASSERT_TRUE(platform::gui::PressCloseButton(self.m_hWnd));
    stillThere = ::IsWindow(self.m_hWnd) != FALSE;
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(stillThere);
  EXPECT_EQ(dialog.sysCommand, static_cast<UINT>(SC_CLOSE));
  EXPECT_EQ(dialog.closes, 1);
  EXPECT_EQ(dialog.cancels, 0);
  // OnClose must come right after the system command, with no cancel in between.
  const auto syscommand = std::find(dialog.events.begin(), dialog.events.end(), L"syscommand");
  ASSERT_NE(syscommand, dialog.events.end());
  EXPECT_EQ(*(syscommand + 1), L"close");
}

TEST(ModalDialog, WithoutAnOnCloseHandlerCloseBecomesCancelAndEndsTheDialog) {
  // No OnClose handler and no script: the default close handling sends the cancel command, which
  // ends the dialog.
  class PlainDialog : public CDialogEx {
   public:
    PlainDialog() : CDialogEx(kMainDialog) {}
    BOOL OnInitDialog() override {
      CDialogEx::OnInitDialog();
      platform::gui::PressCloseButton(m_hWnd);
      return TRUE;
    }
  } dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST(ModalDialog, SystemMenuItemReachesOnSysCommand) {
  TestDialog dialog;
  UINT items = 0;
  CString text;
  bool unknownChosen = true;
  dialog.onInit = [&](TestDialog& self) {
    CMenu* menu = self.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    WCHAR about[64] = {};
    ASSERT_GT(::LoadStringW(nullptr, kAboutString, about, 64), 0);
    const UINT before = menu->GetMenuItemCount();
    // A separator and item 16 are appended, so the menu grows by two entries.
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 16, about);
    items = menu->GetMenuItemCount() - before;
    menu->GetMenuString(16, text, MF_BYCOMMAND);
  };
  dialog.script = [&](TestDialog& self) {
    // Command 17 is not in the menu, so choosing it must fail and never reach OnSysCommand.
    unknownChosen = platform::gui::ChooseSystemMenuItem(self.m_hWnd, 17);
    EXPECT_TRUE(platform::gui::ChooseSystemMenuItem(self.m_hWnd, 16));
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(items, 2u);
  EXPECT_EQ(text, L"&About Tests...");
  EXPECT_FALSE(unknownChosen);
  EXPECT_EQ(dialog.sysCommand, 16u);
  EXPECT_EQ(dialog.closes, 0);
}

TEST(ModalDialog, EscapeIsTheCancelCommandAndTheQuitButtonToo) {
  TestDialog dialog;
  dialog.script = [&](TestDialog& self) {
    // Escape becomes the IDCANCEL command, the same handler the Quit button reaches.
    EXPECT_TRUE(platform::gui::PressKey(self.m_hWnd, VK_ESCAPE));
    EXPECT_TRUE(platform::gui::Click(::GetDlgItem(self.m_hWnd, IDCANCEL)));
  };
  // OnCancelClicked only counts, so the dialog ends with the script's IDOK.
  EXPECT_EQ(dialog.DoModal(), IDOK);  // the dialog's handler does not end it
  EXPECT_EQ(dialog.cancels, 2);
}

TEST(ModalDialog, DisabledButtonCannotBeClickedAndEnabledOneSendsItsCommand) {
  TestDialog dialog;
  bool disabledClick = true;
  dialog.script = [&](TestDialog& self) {
    HWND update = ::GetDlgItem(self.m_hWnd, kUpdate);
    disabledClick = platform::gui::Click(update);
    // EnableWindow returns nonzero when the window was disabled before the call.
    EXPECT_FALSE(::EnableWindow(update, TRUE) == FALSE);  // it was disabled
    EXPECT_TRUE(platform::gui::Click(update));
    // Enter does not reach the update button, so updates stays at the one click.
    EXPECT_TRUE(platform::gui::PressKey(self.m_hWnd, VK_RETURN));  // no default button
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(disabledClick);
  EXPECT_EQ(dialog.updates, 1);
}

TEST(ModalDialog, DialogRunsAgainAfterItsFirstRun) {
  TestDialog dialog;
  dialog.endCode = 3;
  dialog.script = [](TestDialog&) {};
  EXPECT_EQ(dialog.DoModal(), 3);
  // A fresh dialog on the same template runs and returns its own end code.
  TestDialog second;
  second.endCode = 4;
  second.script = [](TestDialog&) {};
  EXPECT_EQ(second.DoModal(), 4);
}

}  // namespace
}  // namespace gui_test
