// Windows of the program (win/window_ui.h): each call is carried out on the
// window's own thread, where its widget lives.
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cstring>
#include <optional>
#include <string>

#include "dialog_units.h"
#include "message_box_owner.h"
#include "message_queue.h"
#include "platform/debug_sink.h"
#include "text_conversion.h"
#include "ui_thread.h"
#include "win/base.h"
#include "window_access.h"
#include "window_dispatch.h"
#include "window_registry.h"

namespace platform::gui {
namespace {

// The message this thread's window procedure is handling. CallWindowProcedure saves and restores
// it, so a nested send leaves the outer message current again.
thread_local MSG t_current{};

// Runs `read` on the window's thread and returns its result; `fallback`
// (with ERROR_INVALID_WINDOW_HANDLE) when the window does not exist.
template <typename T, typename Read>
T OnWindow(HWND window, T fallback, Read read) {
  T result = fallback;
  // The record is looked up again on the window's thread. If it is gone by then, the fallback is
  // returned without setting the last error.
  if (!OnWindowThread(window, [&] {
        if (auto record = FindWindow(window)) result = read(*record);
      })) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  }
  return result;
}

RECT ToRect(const QRect& r) {
  // RECT's right and bottom are exclusive. For example, x 10 and width 100 give right 110, where
  // QRect::right() would give 109.
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void ApplyText(WindowRecord& record) {
  if (!record.widget) return;
  // Dialog titles are shown raw. Label mnemonics are stripped here, while buttons keep '&' for
  // QPushButton to handle. Other kinds ignore text.
  switch (record.kind) {
    case WindowKind::Dialog: record.widget->setWindowTitle(ToQString(record.text)); break;
    case WindowKind::Static:
      if (auto* label = qobject_cast<QLabel*>(record.widget.data())) {
        label->setText(ToDisplayText(record.text, true));
      }
      break;
    case WindowKind::Button:
      if (auto* button = qobject_cast<QPushButton*>(record.widget.data())) {
        button->setText(ToDisplayText(record.text, false));
      }
      break;
    default: break;
  }
}

// Asks the window with WM_WINDOWPOSCHANGING and applies what its handler
// leaves of the request.
void ChangeVisibility(WindowRecord& record, bool show) {
  const HWND window = record.handle;
  ::SendMessageW(window, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  WINDOWPOS position{};
  position.hwnd = window;
  if (record.widget) {
    position.x = record.widget->x();
    position.y = record.widget->y();
    position.cx = record.widget->width();
    position.cy = record.widget->height();
  }
  // Only showing or hiding is requested; position, size, z-order and activation are left as they
  // are.
  position.flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                   (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW);
  ::SendMessageW(window, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
  // The handler may have destroyed the window, so the record is fetched again.
  auto still = FindWindow(window);
  if (!still || !still->widget) return;
  bool changed = false;
  // A handler can clear both flags to veto the change. WM_WINDOWPOSCHANGED is sent only when
  // something was applied.
  if ((position.flags & SWP_SHOWWINDOW) != 0) {
    still->widget->show();
    still->style |= WS_VISIBLE;
    changed = true;
  } else if ((position.flags & SWP_HIDEWINDOW) != 0) {
    still->widget->hide();
    still->style &= ~static_cast<DWORD>(WS_VISIBLE);
    changed = true;
  }
  if (changed) ::SendMessageW(window, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
}

// The window gets WM_DESTROY before its children. Each child is destroyed completely before this
// window's WM_NCDESTROY.
void DestroyTree(HWND window) {
  auto record = FindWindow(window);
  if (!record) return;
  ::SendMessageW(window, WM_DESTROY, 0, 0);
  // Iterates a copy, so changes to the children list during destruction cannot disturb the loop.
  for (HWND child : std::vector<HWND>(record->children)) DestroyTree(child);
  CloseMessageBoxesOwnedBy(window);
  ::SendMessageW(window, WM_NCDESTROY, 0, 0);
  if (auto queue = QueueOf(record->threadId)) queue->ForgetWindow(window);
  if (record->widget) {
    record->widget->hide();
    // deleteLater leaves the widget's deletion to the event loop.
    record->widget->deleteLater();
  }
  // Ends a modal loop running for this window.
  if (record->modal.loop != nullptr) record->modal.loop->quit();
  if (record->ownsFont && record->font != nullptr) ::DeleteObject(record->font);
  if (record->temporary) record->temporary->m_hWnd = nullptr;
  CWnd* attached = record->attached;
  record->attached = nullptr;
  // The record is forgotten before PostNcDestroy, which in MFC convention may delete the attached
  // object.
  ForgetWindowRecord(window);
  // The calling thread's main window pointer is cleared if it was the object being destroyed.
  if (CWinThread* thread = AfxGetThread();
      thread != nullptr && attached != nullptr && thread->m_pMainWnd == attached) {
    thread->m_pMainWnd = nullptr;
  }
  if (attached != nullptr) {
    attached->m_hWnd = nullptr;
    WindowAccess::PostNcDestroy(*attached);
  }
}

}  // namespace

LRESULT CallWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto record = FindWindow(window);
  if (!record) return 0;
  CWnd* object = WindowObject(*record);
  const MSG outer = t_current;
  t_current = MSG{window, message, wParam, lParam, 0, {0, 0}};
  const LRESULT result = WindowAccess::WindowProc(*object, message, wParam, lParam);
  t_current = outer;
  return result;
}

const MSG& CurrentMessage() { return t_current; }

bool OnWindowThread(HWND window, const std::function<void()>& action) {
  const auto record = FindWindow(window);
  if (!record) return false;
  // On the window's own thread the action runs at once. Otherwise it goes to that thread's queue
  // as a sent message.
  if (record->threadId == GetCurrentThreadId()) {
    action();
    return true;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->call = action;
  SendAcross(QueueOf(record->threadId), std::move(sent));
  return true;
}

}  // namespace platform::gui

using platform::gui::FindWindow;
using platform::gui::OnWindow;
using platform::gui::WindowRecord;

BOOL ShowWindow(HWND window, int command) {
  return OnWindow(window, FALSE, [&](WindowRecord& record) -> BOOL {
    // The previous visibility comes from the WS_VISIBLE style, not from the widget.
    const BOOL wasVisible = (record.style & WS_VISIBLE) != 0 ? TRUE : FALSE;
    switch (command) {
      case SW_HIDE:
        // Hiding an already hidden window sends no messages.
        if (wasVisible) platform::gui::ChangeVisibility(record, false);
        break;
      // Minimizing and restoring set WS_VISIBLE directly, without WM_SHOWWINDOW or the position
      // messages.
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
        if (record.widget) record.widget->showMinimized();
        record.style |= WS_VISIBLE;
        break;
      case SW_RESTORE:
        if (record.widget) record.widget->showNormal();
        record.style |= WS_VISIBLE;
        break;
      // Every other command shows the window through ChangeVisibility, even when it is already
      // visible.
      default: platform::gui::ChangeVisibility(record, true); break;
    }
    return wasVisible;
  });
}

BOOL IsWindowVisible(HWND window) {
  return OnWindow(window, FALSE, [](WindowRecord& record) -> BOOL {
    // Reads the widget rather than the style, so a window without a widget is never reported
    // visible.
    return record.widget && record.widget->isVisible() ? TRUE : FALSE;
  });
}

BOOL EnableWindow(HWND window, BOOL enable) {
  return OnWindow(window, FALSE, [&](WindowRecord& record) -> BOOL {
    // Returns whether the window was disabled before the call.
    const BOOL wasDisabled = (record.style & WS_DISABLED) != 0 ? TRUE : FALSE;
    if (enable) {
      record.style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
      record.style |= WS_DISABLED;
    }
    if (record.widget) record.widget->setEnabled(enable != FALSE);
    return wasDisabled;
  });
}

BOOL IsWindowEnabled(HWND window) {
  return OnWindow(window, FALSE, [](WindowRecord& record) -> BOOL {
    // Reads the style, so a window without a widget can still be disabled.
    return (record.style & WS_DISABLED) == 0 ? TRUE : FALSE;
  });
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  const std::wstring newText = text != nullptr ? text : L"";
  std::optional<int> shownId;  // a label whose text changed
  const BOOL done = OnWindow(window, FALSE, [&](WindowRecord& record) -> BOOL {
    // Only a label whose text actually changes is logged; setting the same text again emits
    // nothing.
    if (record.kind == platform::gui::WindowKind::Static && record.text != newText) {
      shownId = record.id;
    }
    record.text = newText;
    platform::gui::ApplyText(record);
    return TRUE;
  });
  // What a label comes to show goes to the debugger output, one line each,
  // as the answers of message boxes do: with a display as offscreen, so that
  // whoever follows the output reads the window's result in both modes.
  if (shownId && !newText.empty()) {
    std::wstring line;
    for (const wchar_t c : newText) {
      // For example, "Done\r\nOK" becomes "Done OK" on one line.
      if (c != L'\r') line += c == L'\n' ? L' ' : c;
    }
    platform::debug::Emit(L"Label " + std::to_wstring(*shownId) + L": \"" + line + L"\"\n");
  }
  return done;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int size) {
  // A missing window yields an empty text, so the buffer gets just the terminator and the result
  // is 0.
  if (buffer == nullptr || size <= 0) return 0;
  const std::wstring text =
      OnWindow(window, std::wstring(), [](WindowRecord& r) { return r.text; });
  // Truncates to size - 1 characters. For example, "Cancel" with size 4 returns 3 and writes
  // "Can".
  const int count = std::min(static_cast<int>(text.size()), size - 1);
  std::wmemcpy(buffer, text.data(), static_cast<std::size_t>(count));
  buffer[count] = L'\0';
  return count;
}

int GetWindowTextLengthW(HWND window) {
  return OnWindow(window, 0, [](WindowRecord& r) { return static_cast<int>(r.text.size()); });
}

BOOL DestroyWindow(HWND window) {
  return OnWindow(window, FALSE, [&](WindowRecord&) -> BOOL {
    // Destruction runs on the window's thread, so every message goes to the handlers there.
    platform::gui::DestroyTree(window);
    return TRUE;
  });
}

HWND GetDlgItem(HWND dialog, int id) {
  return OnWindow(dialog, static_cast<HWND>(nullptr), [&](WindowRecord& record) -> HWND {
    // Only direct children are searched, and the first with the id is returned.
    for (HWND child : record.children) {
      const auto control = FindWindow(child);
      if (control && control->id == id) return child;
    }
    return nullptr;
  });
}

int GetDlgCtrlID(HWND window) {
  // Reads the record on the calling thread, without going to the window's thread.
  const auto record = FindWindow(window);
  return record ? record->id : 0;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  return OnWindow(window, FALSE, [&](WindowRecord& record) -> BOOL {
    *rect = RECT{0, 0, 0, 0};
    // The client area is the widget's size at origin 0,0. A window without a widget gets an empty
    // rect and TRUE.
    if (record.widget) *rect = RECT{0, 0, record.widget->width(), record.widget->height()};
    return TRUE;
  });
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  return OnWindow(window, FALSE, [&](WindowRecord& record) -> BOOL {
    *rect = RECT{0, 0, 0, 0};
    if (record.widget) {
      // The screen position of the widget's top-left corner, with the widget's own size.
      const QPoint origin = record.widget->mapToGlobal(QPoint(0, 0));
      *rect = platform::gui::ToRect(QRect(origin, record.widget->size()));
    }
    return TRUE;
  });
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  return OnWindow(window, FALSE, [](WindowRecord& record) -> BOOL {
    // The rect and erase arguments are ignored; the whole widget is scheduled for a later repaint.
    if (record.widget) record.widget->update();
    return TRUE;
  });
}

BOOL UpdateWindow(HWND window) {
  return OnWindow(window, FALSE, [](WindowRecord& record) -> BOOL {
    // repaint paints at once; hidden widgets are skipped.
    if (record.widget && record.widget->isVisible()) record.widget->repaint();
    return TRUE;
  });
}

BOOL RedrawWindow(HWND window, const RECT*, HANDLE, UINT flags) {
  return OnWindow(window, FALSE, [&](WindowRecord& record) -> BOOL {
    if (!record.widget) return TRUE;
    // RDW_UPDATENOW takes precedence over RDW_INVALIDATE, and a hidden widget then falls through
    // to update. Other flags are ignored.
    if ((flags & RDW_UPDATENOW) != 0 && record.widget->isVisible()) {
      record.widget->repaint();
    } else if ((flags & RDW_INVALIDATE) != 0) {
      record.widget->update();
    }
    return TRUE;
  });
}

BOOL IsIconic(HWND window) {
  return OnWindow(window, FALSE, [](WindowRecord& record) -> BOOL {
    return record.widget && record.widget->isMinimized() ? TRUE : FALSE;
  });
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (rect == nullptr) return FALSE;
  return OnWindow(dialog, FALSE, [&](WindowRecord& record) -> BOOL {
    *rect = platform::gui::DialogUnitsToPixels(*rect, platform::gui::BaseUnitsOf(record.font));
    return TRUE;
  });
}
