#include "ui_thread.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "afxwin.h"
#include "message_queue.h"
#include "platform/gui_testing.h"
#include "scripted_person.h"
#include "win/base.h"
#include "window_dispatch.h"

namespace platform::gui {
namespace {

std::atomic<DWORD> g_uiThread{0};

const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

const QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A call posted to the UI thread; Qt owns the event once posted.
class CallEvent final : public QEvent {
 public:
  explicit CallEvent(std::function<void()> action)
      : QEvent(kCallEvent), action_(std::move(action)) {}
  void Run() const { action_(); }

 private:
  std::function<void()> action_;
};

// Lives on the UI thread; each serve event it gets serves one message, each
// call event runs its call.
class QueuePump final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == kServeEvent) {
      ServeUiQueueOnce();
      return true;
    }
    if (e->type() == kCallEvent) {
      static_cast<const CallEvent*>(e)->Run();
      return true;
    }
    return QObject::event(e);
  }
};

QueuePump* g_pump = nullptr;

bool DisplayNamed() {
  const char* platformName = std::getenv("QT_QPA_PLATFORM");
  if (platformName != nullptr && *platformName != '\0') {
    return std::strncmp(platformName, "offscreen", 9) != 0 &&
           std::strncmp(platformName, "minimal", 7) != 0;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

void StartUi() {
  if (QCoreApplication::instance() == nullptr) {
    if (!DisplayNamed()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "flashwright";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);  // lives as long as the process
    (void)application;
    QApplication::setQuitOnLastWindowClosed(false);
  }
  g_pump = new QueuePump();
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  queue->SetWaker([] { QCoreApplication::postEvent(g_pump, new QEvent(kServeEvent)); });
  // Messages that arrived before the UI started are served too.
  QCoreApplication::postEvent(g_pump, new QEvent(kServeEvent));
  StartScriptedPerson();
}

}  // namespace

bool EnsureUiThread() {
  const DWORD self = GetCurrentThreadId();
  DWORD expected = 0;
  if (g_uiThread.compare_exchange_strong(expected, self)) {
    StartUi();
    return true;
  }
  return expected == self;
}

bool IsUiThread() { return g_uiThread.load() != 0 && g_uiThread.load() == GetCurrentThreadId(); }

void ServeUiQueueOnce() {
  std::shared_ptr<MessageQueue> queue = CurrentQueue();
  if (auto sent = queue->TakeSent()) {
    HandleSent(*sent);
    return;
  }
  MSG message{};
  if (!queue->TakePosted(&message, true)) return;
  if (message.hwnd != nullptr) {
    DispatchMessageW(&message);
  } else if (CWinThread* thread = AfxGetThread()) {
    thread->PreTranslateMessage(&message);  // the application's thread map
  }
}

void RunLaterOnUiThread(std::function<void()> action) {
  // A queued call is a posted event of the pump's thread, served in order
  // with the events that wake the message queue.
  if (g_pump != nullptr) QCoreApplication::postEvent(g_pump, new CallEvent(std::move(action)));
}

bool HasDisplay() {
  if (QCoreApplication::instance() != nullptr) {
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
  }
  return DisplayNamed();
}

DWORD UiThreadId() { return g_uiThread.load(); }

}  // namespace platform::gui
