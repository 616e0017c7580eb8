// The application object's life as a dialog program runs it: AfxWinMain
// calls InitInstance, which runs the main dialog modally; when InitInstance
// returns FALSE, ExitInstance's result ends the program. The main window is
// what other threads reach through AfxGetMainWnd while it exists.
#include <gtest/gtest.h>

#include <atomic>

#include "gui_test_support.h"
#include "platform/debug_sink.h"

namespace gui_test {
namespace {

// A worker as the program starts it: it finds the dialog through the main
// window it shares with the application.
class MainWindowReader : public CWinThread {
  DECLARE_DYNCREATE(MainWindowReader)

 public:
  static inline std::atomic<CWnd*> seen{nullptr};
  BOOL InitInstance() override {
    seen = GetMainWnd();
    return FALSE;
  }
};

IMPLEMENT_DYNCREATE(MainWindowReader, CWinThread)

class TestApp : public CWinApp {
 public:
  CWnd* mainSeenByWorker = nullptr;
  CWnd* mainSeenByThread = nullptr;
  CWnd* dialogObject = nullptr;
  CWnd* mainAfterDialog = reinterpret_cast<CWnd*>(1);
  INT_PTR modalResult = 0;
  int exits = 0;
  CString caption;

  BOOL InitInstance() override {
    CWinApp::InitInstance();
    TestDialog dialog;
    m_pMainWnd = &dialog;
    dialogObject = &dialog;
    dialog.script = [&](TestDialog& self) {
      mainSeenByWorker = AfxGetMainWnd();
      MainWindowReader::seen = nullptr;
      AfxBeginThread(RUNTIME_CLASS(MainWindowReader));
      WaitFor([] { return MainWindowReader::seen.load() != nullptr; });
      mainSeenByThread = MainWindowReader::seen;
      AfxMessageBox(L"From the worker");
      caption = platform::gui::MessageBoxLog().back().request.caption.c_str();
      // The worker's close request: the dialog's window goes away.
      HWND window = self.m_hWnd;
      ::PostMessageW(window, WM_TEST_DESTROY, 0, 0);
      WaitFor([window] { return !::IsWindow(window); });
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
  EXPECT_EQ(app.mainSeenByWorker, app.dialogObject);
  EXPECT_EQ(app.mainSeenByThread, app.dialogObject);
  EXPECT_EQ(app.mainAfterDialog, nullptr);
  EXPECT_EQ(app.caption, L"Flashwright");  // the program's name
  EXPECT_STREQ(app.m_pszAppName, L"Flashwright");
}

TEST(Application, WithoutAnApplicationObjectWinMainFails) {
  ASSERT_EQ(AfxGetApp(), nullptr);
  EXPECT_EQ(AfxWinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL), -1);
}

TEST(Application, StringTableAndTraceAsTheProgramUsesThem) {
  CString about;
  EXPECT_TRUE(about.LoadString(kAboutString));
  EXPECT_EQ(about, L"&About Tests...");
  CString missing = L"kept";
  EXPECT_FALSE(missing.LoadString(4242));
  EXPECT_EQ(missing, L"kept");
  CStringA narrow;
  EXPECT_TRUE(narrow.LoadString(kAboutString));
  EXPECT_EQ(narrow, "&About Tests...");
  platform::debug::ClearCaptured();
  TRACE(traceAppMsg, 0,
        "Warning: dialog creation failed, so application is terminating unexpectedly.\n");
  const auto lines = platform::debug::Captured();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find(L"Warning: dialog creation failed"), std::wstring::npos);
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
