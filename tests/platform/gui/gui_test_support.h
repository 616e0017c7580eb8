// What the GUI tests share: the test program's resource script (dialog
// templates), a dialog run by a script on another thread, and a recorder of
// the messages a window or thread handles.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "afxcmn.h"
#include "afxcontrolbars.h"
#include "afxdialogex.h"
#include "afxwin.h"
#include "platform/gui_testing.h"
#include "platform/resources.h"

namespace gui_test {

// Dialog and control ids of the test script.
inline constexpr UINT kMainDialog = 500;    // WS_VISIBLE in its template
inline constexpr UINT kHiddenDialog = 501;  // shown by the modal loop when idle
inline constexpr int kLabel = 1003;
inline constexpr int kCombo = 1001;
inline constexpr int kProgress = 1002;
inline constexpr int kStatus = 1004;
inline constexpr int kUpdate = 1005;
inline constexpr int kSortedCombo = 1006;
inline constexpr int kIconStatic = 1007;
inline constexpr UINT kAboutString = 101;

// A message a test window or thread handled, in the order handled.
struct Handled {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD threadId;
};

class Recorder {
 public:
  void Add(UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(mutex_);
    handled_.push_back({message, wParam, lParam, GetCurrentThreadId()});
  }
  [[nodiscard]] std::vector<Handled> All() const {
    std::lock_guard lock(mutex_);
    return handled_;
  }
  [[nodiscard]] std::vector<WPARAM> WParams(UINT message) const {
    std::lock_guard lock(mutex_);
    std::vector<WPARAM> values;
    for (const Handled& h : handled_) {
      if (h.message == message) values.push_back(h.wParam);
    }
    return values;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Handled> handled_;
};

// User messages of the test dialog.
inline constexpr UINT WM_TEST_RECORD = WM_USER + 33;   // recorded
inline constexpr UINT WM_TEST_END = WM_USER + 34;      // EndDialog(wParam)
inline constexpr UINT WM_TEST_DESTROY = WM_USER + 35;  // DestroyWindow
inline constexpr UINT WM_TEST_SENT = WM_USER + 59;     // recorded, answers wParam + 1

// The test dialog: records its messages, binds its controls, and runs
// `script` on a thread of its own once it is initialised; the script's
// end posts WM_TEST_END with `endCode` unless the dialog ended already.
class TestDialog : public CDialogEx {
 public:
  explicit TestDialog(UINT templateId = kMainDialog) : CDialogEx(templateId) {}
  ~TestDialog() override {
    if (scriptThread_.joinable()) scriptThread_.join();
  }

  std::function<void(TestDialog&)> script;
  std::function<void(TestDialog&)> onInit;
  int endCode = IDOK;
  bool keepHidden = false;  // the window-position hook refuses to show it
  Recorder recorder;
  std::vector<std::wstring> events;  // UI-thread handlers, in order
  UINT sysCommand = 0;
  int closes = 0;
  int cancels = 0;
  int updates = 0;
  int selectionChanges = 0;

  CStatic label;
  CComboBox combo;
  CProgressCtrl progress;
  CButton update;

 protected:
  void DoDataExchange(CDataExchange* exchange) override {
    CDialogEx::DoDataExchange(exchange);
    DDX_Control(exchange, kLabel, label);
    DDX_Control(exchange, kCombo, combo);
    DDX_Control(exchange, kProgress, progress);
    DDX_Control(exchange, kUpdate, update);
  }

  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    events.push_back(L"init");
    if (onInit) onInit(*this);
    if (script) {
      scriptThread_ = std::thread([this, window = m_hWnd] {
        script(*this);
        // The window may be gone by now (the post then fails).
        ::PostMessageW(window, WM_TEST_END, static_cast<WPARAM>(endCode), 0);
      });
    }
    return TRUE;
  }

  LRESULT OnRecord(WPARAM wParam, LPARAM lParam) {
    recorder.Add(WM_TEST_RECORD, wParam, lParam);
    return 0;
  }
  LRESULT OnSent(WPARAM wParam, LPARAM lParam) {
    recorder.Add(WM_TEST_SENT, wParam, lParam);
    return static_cast<LRESULT>(wParam + 1);
  }
  LRESULT OnEnd(WPARAM wParam, LPARAM) {
    EndDialog(static_cast<int>(wParam));
    return 0;
  }
  LRESULT OnDestroyRequest(WPARAM, LPARAM) {
    DestroyWindow();
    return 0;
  }
  afx_msg void OnSysCommand(UINT id, LPARAM lParam) {
    sysCommand = id;
    events.push_back(L"syscommand");
    CDialogEx::OnSysCommand(id, lParam);
  }
  afx_msg void OnClose() {
    ++closes;
    events.push_back(L"close");
  }
  afx_msg void OnCancelClicked() {
    ++cancels;
    events.push_back(L"cancel");
  }
  afx_msg void OnUpdateClicked() {
    ++updates;
    events.push_back(L"update");
  }
  afx_msg void OnSelChange() {
    ++selectionChanges;
    events.push_back(L"selchange");
  }
  afx_msg void OnShowWindow(BOOL show, UINT status) {
    events.push_back(show ? L"showwindow 1" : L"showwindow 0");
    CDialogEx::OnShowWindow(show, status);
  }
  afx_msg void OnWindowPosChanging(WINDOWPOS* position) {
    events.push_back(L"poschanging");
    if (!keepHidden) return;
    position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
    CDialogEx::OnWindowPosChanging(position);
  }

  DECLARE_MESSAGE_MAP()

 private:
  std::thread scriptThread_;
};

// A thread-safe wait for a condition, by the machine clock; true when it held.
bool WaitFor(const std::function<bool()>& done, DWORD machineMs = 20000);

// The process's one GUI application, made if no test made it yet: for a
// test that measures text on a display context without opening a window
// (which would start the GUI).
void EnsureApplication();

}  // namespace gui_test
