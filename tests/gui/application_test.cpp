// The application object's life as a dialog program runs it: AfxWinMain
// calls InitInstance, which runs the main dialog modally; when InitInstance
// returns FALSE, ExitInstance's result ends the program. The main window is
// what other threads reach through AfxGetMainWnd while it exists.
#include <gtest/gtest.h>

#include "gui_test_support.h"

namespace gui_test {
namespace {

class TestApp : public CWinApp {
 public:
  CWnd* mainSeenByWorker = nullptr;
  CWnd* mainAfterDialog = reinterpret_cast<CWnd*>(1);
  INT_PTR modalResult = 0;
  int exits = 0;
  CString caption;

  BOOL InitInstance() override {
    CWinApp::InitInstance();
    TestDialog dialog;
    m_pMainWnd = &dialog;
    dialog.script = [&](TestDialog& self) {
      mainSeenByWorker = AfxGetMainWnd();
      AfxMessageBox(L"From the worker");
      caption = platform::gui::MessageBoxLog().back().request.caption.c_str();
      // The worker's close request: the dialog's window goes away.
      ::PostMessageW(self.m_hWnd, WM_TEST_DESTROY, 0, 0);
      WaitFor([&] { return !::IsWindow(self.m_hWnd); });
    };
    modalResult = dialog.DoModal();
    mainAfterDialog = m_pMainWnd;
    return FALSE;
  }
  int ExitInstance() override {
    ++exits;
    return CWinApp::ExitInstance() + 7;
  }
};

TEST(Application, WinMainRunsTheDialogInInitInstanceThenExitInstance) {
  platform::gui::ClearMessageBoxLog();
  TestApp app;
  ASSERT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), 7);
  EXPECT_EQ(app.exits, 1);
  EXPECT_EQ(app.modalResult, -1);  // destroyed, not ended
  ASSERT_NE(app.mainSeenByWorker, nullptr);
  EXPECT_EQ(app.mainAfterDialog, nullptr);
  EXPECT_EQ(app.caption, L"Flashwright");  // the program's name
  EXPECT_STREQ(app.m_pszAppName, L"Flashwright");
}

TEST(Application, WithoutAnApplicationObjectWinMainFails) {
  ASSERT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), -1);
}

TEST(Application, FrameworkSetUpCallsAcceptWhatTheProgramPasses) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&controls));
  controls.dwSize = 4;
  EXPECT_FALSE(InitCommonControlsEx(&controls));
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
  EXPECT_EQ(CMFCVisualManager::DefaultManager(), RUNTIME_CLASS(CMFCVisualManagerWindows));
  EXPECT_TRUE(RUNTIME_CLASS(CMFCVisualManagerWindows)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
}

}  // namespace
}  // namespace gui_test
