// The GUI layer's own API for tests (platform/gui_testing.h): state,
// screenshots and a person's actions.
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "message_queue.h"
#include "platform/clock.h"
#include "platform/gui_testing.h"
#include "platform/resources.h"
#include "text_conversion.h"
#include "ui_thread.h"
#include "widgets.h"
#include "window_dispatch.h"
#include "window_registry.h"

namespace platform::gui {
namespace {

// Dialogs report the string L"#32770" as their class name; any other kind without its own case
// reports the static class.
const wchar_t* ClassName(WindowKind kind) {
  switch (kind) {
    case WindowKind::Dialog: return L"#32770";
    case WindowKind::Button: return resources::kButtonClass;
    case WindowKind::ComboBox: return resources::kComboBoxClass;
    case WindowKind::Progress: return resources::kProgressClass;
    default: return resources::kStaticClass;
  }
}

// Takes a snapshot of one control. The rect is the widget's geometry within the dialog; combo
// boxes add their item texts and current index, and progress bars take their range from the record
// but their position from the widget.
ControlState ReadControl(const WindowRecord& record) {
  ControlState state;
  state.window = record.handle;
  state.id = record.id;
  state.className = ClassName(record.kind);
  state.text = record.text;
  state.shown = (record.style & WS_VISIBLE) != 0;
  state.enabled = (record.style & WS_DISABLED) == 0;
  state.hasIcon = record.controlIcon != nullptr;
  if (QWidget* widget = record.widget) {
    const QRect r = widget->geometry();
    state.rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  }
  if (auto* combo = qobject_cast<QComboBox*>(record.widget.data())) {
    for (int i = 0; i < combo->count(); ++i) state.items.push_back(FromQString(combo->itemText(i)));
    state.selection = combo->currentIndex();
  }
  if (auto* bar = qobject_cast<QProgressBar*>(record.widget.data())) {
    state.rangeLower = record.rangeLower;
    state.rangeUpper = record.rangeUpper;
    state.position = bar->value();
  }
  return state;
}

}  // namespace

// Runs the action directly when no UI thread id is known (0) or the caller is on it; otherwise
// wraps it in a SentMessage for the UI thread's queue. Callers below capture locals by reference
// and read them once this returns.
void RunOnUiThread(const std::function<void()>& action) {
  if (UiThreadId() == 0 || IsUiThread()) {
    action();
    return;
  }
  auto sent = std::make_shared<SentMessage>();
  sent->call = action;
  SendAcross(QueueOf(UiThreadId()), std::move(sent));
}

// An unknown handle returns a default WindowState. The rect is the widget's size with origin 0,0,
// and children whose records no longer exist are skipped.
WindowState ReadWindow(HWND dialog) {
  WindowState state;
  RunOnUiThread([&] {
    const auto record = FindWindow(dialog);
    if (!record) return;
    state.window = dialog;
    state.caption = record->text;
    state.enabled = (record->style & WS_DISABLED) == 0;
    if (record->widget) {
      state.visible = record->widget->isVisible();
      state.rect = RECT{0, 0, record->widget->width(), record->widget->height()};
    }
    for (HWND child : record->children) {
      if (const auto control = FindWindow(child)) state.controls.push_back(ReadControl(*control));
    }
  });
  return state;
}

bool GrabWindow(HWND window, const std::filesystem::path& png) {
  bool saved = false;
  RunOnUiThread([&] {
    const auto record = FindWindow(window);
    if (!record || !record->widget) return;
    QImage image;
    // Screen grabs are tried only with a display and a visible widget; otherwise, or when that
    // grab yields nothing, the widget renders itself with grab().
    if (HasDisplay() && record->widget->isVisible()) {
      // Until the window is on the screen, there is nothing to take.
      QWindow* handle = record->widget->windowHandle();
      // The wait for exposure ends after 5000 ms on the boot clock, and the grab is then tried
      // anyway.
      const ULONGLONG start = clock::MillisecondsSinceBoot();
      while (handle != nullptr && !handle->isExposed() &&
             clock::MillisecondsSinceBoot() - start < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      }
      QCoreApplication::processEvents();
      if (QScreen* screen = record->widget->screen()) {
        image = screen->grabWindow(record->widget->winId()).toImage();
      }
    }
    if (image.isNull()) image = record->widget->grab().toImage();
    // True only when an image exists and was written as PNG to the path.
    saved = !image.isNull() && image.save(QString::fromStdString(png.string()), "PNG");
  });
  return saved;
}

bool Click(HWND button) {
  bool clicked = false;
  RunOnUiThread([&] {
    const auto record = FindWindow(button);
    auto* widget = record ? qobject_cast<QPushButton*>(record->widget.data()) : nullptr;
    // Fails for an unknown handle, a window that is not a push button, or a disabled button.
    if (widget == nullptr || !widget->isEnabled()) return;
    widget->click();
    clicked = true;
  });
  return clicked;
}

bool ChooseComboEntry(HWND comboBox, int index) {
  bool chosen = false;
  RunOnUiThread([&] {
    const auto record = FindWindow(comboBox);
    auto* combo = record ? qobject_cast<QComboBox*>(record->widget.data()) : nullptr;
    if (combo == nullptr || !combo->isEnabled() || index < 0 || index >= combo->count()) return;
    {
      // Blocking signals while the index changes means listeners hear only the activated signal
      // emitted next, once, as for a person's choice.
      const QSignalBlocker quiet(combo);
      combo->setCurrentIndex(index);
    }
    emit combo->activated(index);
    chosen = true;
  });
  return chosen;
}

bool ChooseSystemMenuItem(HWND window, UINT command) {
  bool chosen = false;
  RunOnUiThread([&] {
    const auto record = FindWindow(window);
    if (!record) return;
    // The command must match an item that is neither a separator nor grayed or disabled; otherwise
    // no WM_SYSCOMMAND is sent and false is returned.
    for (const MenuItem& item : record->systemMenu) {
      if ((item.flags & MF_SEPARATOR) == 0 && item.id == command &&
          (item.flags & (MF_GRAYED | MF_DISABLED)) == 0) {
        chosen = true;
      }
    }
    if (chosen) ::SendMessageW(window, WM_SYSCOMMAND, command, 0);
  });
  return chosen;
}

bool PressCloseButton(HWND window) {
  bool pressed = false;
  RunOnUiThread([&] {
    const auto record = FindWindow(window);
    if (!record || !record->widget || record->kind != WindowKind::Dialog) return;
    // Returns true once close() is asked for, whatever the widget then does with it.
    record->widget->close();  // refused by the widget; it asks with SC_CLOSE
    pressed = true;
  });
  return pressed;
}

bool PressKey(HWND dialog, UINT virtualKey) {
  // Only Escape and Return are mapped; any other key returns false without touching the UI thread.
  const int key = virtualKey == VK_ESCAPE   ? Qt::Key_Escape
                  : virtualKey == VK_RETURN ? Qt::Key_Return
                                            : 0;
  if (key == 0) return false;
  bool pressed = false;
  RunOnUiThread([&] {
    const auto record = FindWindow(dialog);
    if (!record || !record->widget || record->kind != WindowKind::Dialog) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(record->widget, &press);
    pressed = true;
  });
  return pressed;
}

void ProcessMessages() {
  // Does nothing off the UI thread; there, posted events are delivered first, then all pending
  // events processed.
  if (!IsUiThread()) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool ProcessMessagesUntil(const std::function<bool()>& done, DWORD machineMs) {
  // Off the UI thread the condition is checked once and its value returned.
  if (!IsUiThread()) return done();
  const ULONGLONG start = clock::MillisecondsSinceBoot();
  while (!done()) {
    // At the time-out the condition is checked one last time, so a condition met during the final
    // pause still returns true.
    if (clock::MillisecondsSinceBoot() - start >= machineMs) return done();
    // A short real wait for what arrives; the time-out is the machine's.
    QEventLoop pause;
    // Each pass waits 2 ms in a nested loop so that queued events and timers run between checks.
    QTimer::singleShot(2, &pause, &QEventLoop::quit);
    pause.exec();
  }
  return true;
}

}  // namespace platform::gui
