// Posting, sending and reading messages (win/window_messages.h).
#include "message_queue.h"
#include "platform/clock.h"
#include "scripted_person.h"
#include "ui_thread.h"
#include "win/base.h"
#include "window_dispatch.h"
#include "window_registry.h"

using platform::gui::CurrentQueue;
using platform::gui::FindWindow;
using platform::gui::QueueOf;

namespace {

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{};
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  // The boot-relative millisecond count is truncated to 32 bits, so it wraps about every 49.7
  // days.
  msg.time = static_cast<DWORD>(platform::clock::MillisecondsSinceBoot());
  return msg;
}

}  // namespace

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr) {
    // A null window makes a thread message on the caller's own queue, which is made if it doesn't
    // exist yet.
    CurrentQueue()->Post(MakeMessage(nullptr, message, wParam, lParam));
    return TRUE;
  }
  const auto record = FindWindow(window);
  // A window whose thread has no queue fails the same way as an unknown window.
  const auto queue = record ? QueueOf(record->threadId) : nullptr;
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  queue->Post(MakeMessage(window, message, wParam, lParam));
  return TRUE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto record = FindWindow(window);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // On the window's own thread the procedure is called directly, without going through any queue.
  if (record->threadId == GetCurrentThreadId()) {
    return platform::gui::CallWindowProcedure(window, message, wParam, lParam);
  }
  auto sent = std::make_shared<platform::gui::SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  // Blocks until the owning thread answers, and handles messages sent to this thread while it
  // waits. A thread with no queue gives 0.
  return platform::gui::SendAcross(QueueOf(record->threadId), std::move(sent));
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto queue = QueueOf(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  queue->Post(MakeMessage(nullptr, message, wParam, lParam));
  return TRUE;
}

// The window and filter arguments are ignored. Sent messages are handled first, then the oldest
// posted message is taken, and WM_QUIT is produced only once nothing else is posted.
BOOL PeekMessageW(LPMSG message, HWND, UINT, UINT, UINT removeFlags) {
  const auto queue = CurrentQueue();
  const bool remove = (removeFlags & PM_REMOVE) != 0;
  while (auto sent = queue->TakeSent()) platform::gui::HandleSent(*sent);
  // Without PM_REMOVE the message stays at the front of the queue.
  if (queue->TakePosted(message, remove)) return TRUE;
  if (const auto code = queue->TakeQuit(remove)) {
    *message = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(*code), 0);
    return TRUE;
  }
  return FALSE;
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  const auto queue = CurrentQueue();
  for (;;) {
    if (PeekMessageW(message, window, filterMin, filterMax, PM_REMOVE)) {
      // Any message except WM_QUIT gives TRUE, so callers loop until the quit.
      return message->message == WM_QUIT ? FALSE : TRUE;
    }
    // The predicate is always false, so the wait ends only when something arrives in the queue.
    queue->WaitUntil([] { return false; });
  }
}

// No character messages are generated.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
  // Thread messages have no window, so they are not dispatched and give 0.
  if (message == nullptr || message->hwnd == nullptr) return 0;
  const LRESULT result = platform::gui::CallWindowProcedure(message->hwnd, message->message,
                                                            message->wParam, message->lParam);
  // Runs after every dispatched window message, with only the message number.
  platform::gui::ScriptedPersonAfterDispatch(message->message);
  return result;
}

void PostQuitMessage(int exitCode) { CurrentQueue()->PostQuit(exitCode); }

BOOL IsWindow(HWND window) { return FindWindow(window) != nullptr ? TRUE : FALSE; }

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  const auto record = FindWindow(window);
  if (!record) return 0;
  // The window's owning thread is returned, and the process is always the current one.
  if (processId != nullptr) *processId = GetCurrentProcessId();
  return record->threadId;
}
