/*
 * Registers at static initialisation the resource script every GUI test runs on: two 200 x 100
 * dialogs that share one set of eight controls and differ only in WS_VISIBLE and the app-window
 * style, plus the about string. It also builds the test machine setting, whose message-box answers
 * and user actions can be made malformed through environment variables for the death tests. It
 * then binds TestDialog's messages to its handlers and defines the shared wait and the lazily made
 * Qt application. WaitFor pumps messages when called on the UI thread, so a handler or init
 * callback can wait without blocking its own window.
 */
#include "gui_test_support.h"

#include <cstdlib>

#include <QApplication>

#include "platform/clock.h"
#include "qt_sanitizer_suppressions.h"
#include "test_machine.h"

namespace gui_test {
namespace {

using platform::resources::DialogControl;
using platform::resources::kButtonClass;
using platform::resources::kComboBoxClass;
using platform::resources::kProgressClass;
using platform::resources::kStaticClass;

// Each entry is class, text, id, x, y, cx, cy and style in dialog units; the status static has no
// WS_VISIBLE and the update button starts disabled, which the painting and modal tests rely on.
std::vector<DialogControl> Controls() {
  return {
      {kStaticClass, L"Static", kLabel, 3, 9, 64, 16, WS_VISIBLE | SS_RIGHT},
      {kComboBoxClass, L"", kCombo, 70, 8, 100, 151, WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL},
      {kProgressClass, L"", kProgress, 70, 31, 100, 21, WS_VISIBLE},
      {kStaticClass, L"Status", kStatus, 70, 29, 100, 30, 0},
      {kButtonClass, L"&Update", kUpdate, 20, 64, 36, 30, WS_VISIBLE | WS_DISABLED},
      {kButtonClass, L"Quit", IDCANCEL, 100, 64, 36, 30, WS_VISIBLE},
      {kComboBoxClass, L"", kSortedCombo, 150, 64, 40, 80,
       WS_VISIBLE | CBS_DROPDOWNLIST | CBS_SORT},
      {kStaticClass, L"#140", kIconStatic, 3, 64, 20, 20, WS_VISIBLE | SS_ICON},
  };
}

platform::resources::Script TestScript() {
  platform::resources::Script script;
  // Fields: id, x, y, cx, cy, caption, style, extended style, font face, point size, controls.
  script.dialogs.push_back({kMainDialog, 0, 0, 200, 100, L"Test dialog",
                            WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT,
                            WS_EX_APPWINDOW, L"MS Shell Dlg", 8, Controls()});
  // Without WS_VISIBLE the dialog is hidden at init and is shown only later by the modal loop.
  script.dialogs.push_back({kHiddenDialog, 0, 0, 200, 100, L"Hidden dialog",
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT, 0, L"MS Shell Dlg",
                            8, Controls()});
  script.strings.push_back({kAboutString, L"&About Tests..."});
  return script;
}

// A namespace-scope object, so the templates are registered before any test runs a dialog.
const platform::resources::Registration registration(TestScript());

// The machine answers some boxes (and, for the death test, is malformed).
const std::filesystem::path machine = test_support::SelectMachine("default", [](nlohmann::json& m) {
  nlohmann::json answers = nlohmann::json::array();
  answers.push_back({{"caption", "Machine caption"}, {"text", "answer yes"}, {"answer", "yes"}});
  answers.push_back({{"text", "press the default"}, {"answer", "default_button"}});
  answers.push_back({{"caption", "Only OK"}, {"answer", "no"}});
  // Appended after the three rules, so its entry is answers[3], the index the death test expects.
  if (std::getenv("GUI_TESTS_BAD_ANSWER") != nullptr) {
    answers.push_back({{"text", "x"}, {"answer", "maybe"}});
  }
  if (std::getenv("GUI_TESTS_NULL_CAPTION") != nullptr) {
    answers.push_back({{"caption", nullptr}, {"answer", "yes"}});
  }
  m["message_boxes"] = {{"answers", answers}};
  // Replaces the whole section with a string, so answers is no longer an array.
  if (std::getenv("GUI_TESTS_BAD_SHAPE") != nullptr) m["message_boxes"] = {{"answers", "yes"}};
  if (std::getenv("GUI_TESTS_USER_ACTIONS") != nullptr) {
    // After the given debug line, chooses entry 1 of the combo and then clicks the update button.
    m["user_actions"] = nlohmann::json::array({{{"after_debug_output", "machine script: choose"},
                                                {"choose", {{"control", kCombo}, {"entry", 1}}},
                                                {"click", kUpdate}}});
  }
  if (std::getenv("GUI_TESTS_BAD_ACTION") != nullptr) {
    // An action with a trigger but neither "choose" nor "click".
    m["user_actions"] = nlohmann::json::array({{{"after_message", 1124}}});
  }
});

}  // namespace

// The map checks its class is complete with a sizeof comparison.
BEGIN_MESSAGE_MAP(TestDialog, CDialogEx)  // NOLINT(bugprone-sizeof-expression)
ON_WM_SYSCOMMAND()
ON_WM_CLOSE()
ON_WM_SHOWWINDOW()
ON_WM_WINDOWPOSCHANGING()
ON_MESSAGE(WM_TEST_RECORD, &TestDialog::OnRecord)
ON_MESSAGE(WM_TEST_SENT, &TestDialog::OnSent)
ON_MESSAGE(WM_TEST_END, &TestDialog::OnEnd)
ON_MESSAGE(WM_TEST_DESTROY, &TestDialog::OnDestroyRequest)
ON_BN_CLICKED(IDCANCEL, &TestDialog::OnCancelClicked)
ON_BN_CLICKED(kUpdate, &TestDialog::OnUpdateClicked)
ON_CBN_SELCHANGE(kCombo, &TestDialog::OnSelChange)
END_MESSAGE_MAP()

bool WaitFor(const std::function<bool()>& done, DWORD machineMs) {
  const ULONGLONG start = platform::clock::MillisecondsSinceBoot();
  while (!done()) {
    // Unsigned subtraction of boot-time milliseconds; on timeout the condition is tested once
    // more, so a late success still returns true.
    if (platform::clock::MillisecondsSinceBoot() - start >= machineMs) return done();
    // On the UI thread sleeping would stall the very messages the condition may wait for, so
    // messages are pumped instead.
    if (platform::gui::UiThreadId() == GetCurrentThreadId()) {
      platform::gui::ProcessMessagesUntil(done, 5);
    } else {
      Sleep(1);
    }
  }
  return true;
}

void EnsureApplication() {
  if (QApplication::instance() != nullptr) return;
  // Static because QApplication keeps a reference to argc and uses argv for its whole life.
  static int argc = 1;
  static char name[] = "gui_tests";
  static char* argv[] = {name, nullptr};
  static auto* application = new QApplication(argc, argv);  // lives as long as the process
  (void)application;
}

}  // namespace gui_test
