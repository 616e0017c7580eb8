// The GUI layer's own API for tests and unattended runs: reading every
// control's state, grabbing a window into a PNG, acting as the person at the
// screen, and answering message boxes.
//
// Message boxes are answered, in this order, by
//   1. the test's answerer (SetMessageBoxAnswerer), called on the thread
//      that asked; a nonzero ID is the answer;
//   2. the machine's "message_boxes" setting in machine.json:
//        "message_boxes": {
//          "answers": [ { "caption": "Warning", "text": "differ device",
//                         "answer": "cancel" } ],
//          "default": "yes" }
//      "caption" and "text" are parts the box's caption and text must contain
//      (absent: any); the first rule that matches answers; "default" answers
//      every other box. An answer is the name of a button ("ok", "cancel",
//      "abort", "retry", "ignore", "yes", "no", "tryagain", "continue") or
//      "default_button", the box's default button;
//   3. a person, when there is a display: the box is shown on the UI thread
//      (a box asked for on another thread blocks only that thread; a box
//      asked for before any window makes its thread the UI thread);
//   4. without a display, the box's default button (MB_DEFBUTTONn), logged.
// Every box and its answer go to the debugger output ("MessageBox: ...").
//
// The person's other actions in an unattended run come from the machine's
// "user_actions" setting in machine.json, a list taken in order:
//   "user_actions": [
//     { "after_debug_output": "Do LLF  -> Pass",
//       "choose": { "control": 1001, "entry": 1 }, "click": 1002 },
//     { "after_message": 1124, "click": 1002 } ]
// Each action waits for its trigger - a debugger output record that holds
// the text "after_debug_output", or a posted message numbered
// "after_message" that its window has handled - and only once the action
// before it was triggered. Then, on the UI thread after what is queued
// there, it chooses entry "entry" (from 0) of the combo box "control"
// (ChooseComboEntry) and clicks the button "click" (Click), either of them
// or both in that order, on the shown dialog that has the control. Each
// action goes to the debugger output ("UserAction: choose entry 1 of
// control 1001, click button 1002", with " -> not possible" when the
// control is not there, not enabled, or has no such entry); a malformed
// setting stops the process when the machine loads, naming the field.
#pragma once

#include "platform/api.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine/services.h"
#include "win/types.h"
#include "win/window_ui.h"

namespace platform::gui {

struct ControlState {
  HWND window = nullptr;
  int id = 0;
  std::wstring className;
  std::wstring text;
  bool shown = false;  // the control's own visibility (WS_VISIBLE)
  bool enabled = false;
  RECT rect{};  // pixels, in the dialog's client area
  bool hasIcon = false;
  std::vector<std::wstring> items;  // combo box entries
  int selection = -1;               // combo box selection, -1 for none
  int rangeLower = 0;               // progress bar
  int rangeUpper = 0;
  int position = 0;
};

struct WindowState {
  HWND window = nullptr;
  std::wstring caption;
  bool visible = false;
  bool enabled = false;
  RECT rect{};                         // client area, pixels
  std::vector<ControlState> controls;  // in template order
};

// A text that a window's painting drew (CDC::DrawText), in pixels of the
// window's client area: its characters as they were laid out (a prefix '&'
// taken out, a line break as '\n'), the rectangle it was given, the
// rectangle its laid-out lines take (beyond the given one where the text
// does not fit: the part outside is cut off), and the height of its font
// (LOGFONT's lfHeight; 0 for the window's own).
struct DrawnText {
  std::wstring text;
  RECT rect{};
  RECT extent{};
  LONG fontHeight = 0;
};

// Whether windows can be shown to a person: false with Qt's offscreen
// platform (QT_QPA_PLATFORM=offscreen) or without DISPLAY/WAYLAND_DISPLAY.
[[nodiscard]] PLATFORM_API bool HasDisplay();
// The thread that runs the windows (the first to create one, a shown
// message box included), or 0.
[[nodiscard]] PLATFORM_API DWORD UiThreadId();

// These run on the UI thread; called from another thread they wait for it
// (as a sent message does).
[[nodiscard]] PLATFORM_API WindowState ReadWindow(HWND dialog);
// The window as it is now into a PNG: from the screen when there is a
// display (the real window), else as the window draws itself; false when
// it cannot.
PLATFORM_API bool GrabWindow(HWND window, const std::filesystem::path& png);
// Paints the window now, as it draws itself, and returns the texts that
// painting drew, in order.
[[nodiscard]] PLATFORM_API std::vector<DrawnText> PaintWindow(HWND window);
// A person's actions: a click on an enabled button (BN_CLICKED follows), the
// choice of a combo box entry (CBN_SELCHANGE follows), a system-menu item
// (WM_SYSCOMMAND), and the caption's close button.
PLATFORM_API bool Click(HWND button);
PLATFORM_API bool ChooseComboEntry(HWND comboBox, int index);
PLATFORM_API bool ChooseSystemMenuItem(HWND window, UINT command);
PLATFORM_API bool PressCloseButton(HWND window);
// A key pressed in a dialog: VK_ESCAPE (IDCANCEL) or VK_RETURN (the default
// button).
PLATFORM_API bool PressKey(HWND dialog, UINT virtualKey);
// Runs `action` on the UI thread and waits for it.
PLATFORM_API void RunOnUiThread(const std::function<void()>& action);

// On the UI thread: handles what is pending (window messages included).
PLATFORM_API void ProcessMessages();
// On the UI thread: handles messages until `done` holds or `machineMs`
// machine milliseconds have passed; returns `done()`.
PLATFORM_API bool ProcessMessagesUntil(const std::function<bool()>& done, DWORD machineMs);

struct MessageBoxRequest {
  std::wstring caption;
  std::wstring text;
  UINT type = 0;
  HWND owner = nullptr;
  DWORD threadId = 0;  // the thread that asked
};

enum class AnswerSource { Test, Machine, Person, DefaultButton, OwnerDestroyed };

struct MessageBoxRecord {
  MessageBoxRequest request;
  int answer = 0;
  AnswerSource source = AnswerSource::DefaultButton;
};

// Returns the answer (IDOK ...), or 0 to leave the box to the next answerer.
using MessageBoxAnswerer = std::function<int(const MessageBoxRequest&)>;
// Replaces the test's answerer; an empty function removes it.
PLATFORM_API void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);
// Every box since the process started (or the last clear), in order.
[[nodiscard]] PLATFORM_API std::vector<MessageBoxRecord> MessageBoxLog();
PLATFORM_API void ClearMessageBoxLog();
// Shows unanswered boxes even without a display (offscreen), so that a test
// can answer them as a person would (below).
PLATFORM_API void SetShowUnansweredBoxes(bool show);
// Boxes shown now (step 3), oldest first.
[[nodiscard]] PLATFORM_API std::vector<MessageBoxRequest> OpenMessageBoxes();
// Presses the button `answer` of the newest open box; false when none is
// open or it has no such button.
PLATFORM_API bool PressMessageBoxButton(int answer);

// Replaces the scripted actions still to come (the machine's at first); an
// empty list ends the script.
PLATFORM_API void SetScriptedActions(std::vector<machine::UserAction> actions);

// The ID of a button name of the machine setting ("yes" -> IDYES), 0 when
// unknown; "default_button" is -1.
[[nodiscard]] PLATFORM_API int AnswerFromName(const std::string& name);
// The default button of a box of this type (MB_DEFBUTTONn among its buttons).
[[nodiscard]] PLATFORM_API int DefaultButton(UINT type);

}  // namespace platform::gui
