// The message queue of a thread: posted messages in the order they were
// posted, messages sent from other threads (handled before the posted ones)
// and the quit flag. A thread's queue is made on its first message call, or
// by the framework when it creates the thread. The UI thread's queue wakes
// its Qt event loop, which serves it (ui_pump.cpp).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "win/types.h"
#include "win/window_messages.h"

namespace platform::gui {

class MessageQueue;

// A message sent to a window of another thread (or a call to run there),
// with what its sender waits for.
struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<void()> call;  // run instead of a window message when set
  LRESULT result = 0;
  bool done = false;  // guarded by the sender's queue
  std::shared_ptr<MessageQueue> sender;
};

class MessageQueue {
 public:
  explicit MessageQueue(DWORD threadId) : threadId_(threadId) {}

  [[nodiscard]] DWORD ThreadId() const { return threadId_; }
  void Post(const MSG& message);
  void PostQuit(int exitCode);
  void Send(std::shared_ptr<SentMessage> message);
  // Marks a message sent from this thread as answered and wakes the sender.
  void Complete(SentMessage& message, LRESULT result);

  [[nodiscard]] std::shared_ptr<SentMessage> TakeSent();
  // The oldest posted message (WM_QUIT never comes from here).
  [[nodiscard]] bool TakePosted(MSG* message, bool remove);
  // The quit code when WM_QUIT is pending and nothing else is posted.
  [[nodiscard]] std::optional<int> TakeQuit(bool remove);
  // Waits until `ready` holds (checked under the queue's lock) or a message
  // arrives.
  void WaitUntil(const std::function<bool()>& ready);
  // Waits until `message` (sent from this thread) is answered or a message
  // is sent to this thread; true when answered.
  [[nodiscard]] bool WaitForAnswer(const SentMessage& message);
  // Answers the messages sent to `window` with 0 and drops its posted ones.
  void ForgetWindow(HWND window);
  // Called after every message that arrives (from any thread).
  void SetWaker(std::function<void()> waker);

 private:
  void Wake(std::unique_lock<std::mutex>& lock);

  const DWORD threadId_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<MSG> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  std::optional<int> quit_;
  std::function<void()> waker_;
};

// The queue of a thread, or nullptr when it has none.
[[nodiscard]] std::shared_ptr<MessageQueue> QueueOf(DWORD threadId);
// The caller's queue, made on first use.
[[nodiscard]] std::shared_ptr<MessageQueue> CurrentQueue();
// Makes the queue of a thread that has not run yet.
std::shared_ptr<MessageQueue> MakeQueue(DWORD threadId);
void RemoveQueue(DWORD threadId);

// Handles one sent message on the calling (receiving) thread.
void HandleSent(SentMessage& message);
// Sends to the queue of another thread and waits for the answer, handling
// messages sent to the caller meanwhile. 0 when the thread has no queue.
LRESULT SendAcross(const std::shared_ptr<MessageQueue>& target,
                   std::shared_ptr<SentMessage> message);

}  // namespace platform::gui
