/*
 * Gives each thread a queue, kept in a table keyed by thread ID. Each queue holds posted messages,
 * cross-thread sent messages and a pending quit code, and its condition variable wakes waiters
 * whenever something arrives. SendAcross puts a SentMessage on the target queue. The receiver runs
 * it through HandleSent, which calls Complete on the sender's queue, while the sender waits in
 * WaitForAnswer and handles messages sent to itself so two threads sending to each other both keep
 * moving. ForgetWindow drops a window's posted messages and answers its pending sends with 0.
 */
#include "message_queue.h"

#include <algorithm>
#include <map>

#include "win/base.h"
#include "window_dispatch.h"

namespace platform::gui {
namespace {

std::mutex g_queuesMutex;
std::map<DWORD, std::shared_ptr<MessageQueue>>& Queues() {
  static auto* queues = new std::map<DWORD, std::shared_ptr<MessageQueue>>();
  return *queues;
}

}  // namespace

void MessageQueue::Wake(std::unique_lock<std::mutex>& lock) {
  // The waker is copied under the lock and called after unlocking, so it can call back into this
  // queue.
  std::function<void()> waker = waker_;
  lock.unlock();
  arrived_.notify_all();
  if (waker) waker();
}

void MessageQueue::Post(const MSG& message) {
  std::unique_lock lock(mutex_);
  posted_.push_back(message);
  Wake(lock);
}

void MessageQueue::PostQuit(int exitCode) {
  std::unique_lock lock(mutex_);
  // A later quit replaces the earlier code. The quit is kept apart from the posted messages and is
  // never counted among them.
  quit_ = exitCode;
  Wake(lock);
}

void MessageQueue::Send(std::shared_ptr<SentMessage> message) {
  std::unique_lock lock(mutex_);
  sent_.push_back(std::move(message));
  Wake(lock);
}

// This is called on the sender's queue: done is guarded by that queue's mutex, and the notify
// wakes its WaitForAnswer.
void MessageQueue::Complete(SentMessage& message, LRESULT result) {
  {
    std::lock_guard lock(mutex_);
    message.result = result;
    message.done = true;
  }
  arrived_.notify_all();
}

std::shared_ptr<SentMessage> MessageQueue::TakeSent() {
  std::lock_guard lock(mutex_);
  if (sent_.empty()) return nullptr;
  auto message = std::move(sent_.front());
  sent_.pop_front();
  return message;
}

bool MessageQueue::TakePosted(MSG* message, bool remove) {
  std::lock_guard lock(mutex_);
  if (posted_.empty()) return false;
  *message = posted_.front();
  if (remove) posted_.pop_front();
  return true;
}

std::optional<int> MessageQueue::TakeQuit(bool remove) {
  std::lock_guard lock(mutex_);
  // A quit waits until every posted message has been taken.
  if (!posted_.empty() || !quit_) return std::nullopt;
  const int code = *quit_;
  if (remove) quit_.reset();
  return code;
}

void MessageQueue::WaitUntil(const std::function<bool()>& ready) {
  std::unique_lock lock(mutex_);
  // ready is evaluated with mutex_ held.
  arrived_.wait(lock, [&] { return ready() || !sent_.empty() || !posted_.empty() || quit_; });
}

bool MessageQueue::WaitForAnswer(const SentMessage& message) {
  std::unique_lock lock(mutex_);
  // Also returns, with false, when a message is sent to this thread, so the caller can handle it
  // and wait again.
  arrived_.wait(lock, [&] { return message.done || !sent_.empty(); });
  return message.done;
}

void MessageQueue::ForgetWindow(HWND window) {
  std::deque<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(posted_, [&](const MSG& m) { return m.hwnd == window; });
    for (auto it = sent_.begin(); it != sent_.end();) {
      // Calls are not tied to the window, so they stay queued.
      if ((*it)->window == window && !(*it)->call) {
        orphans.push_back(std::move(*it));
        it = sent_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Senders are completed outside this queue's lock, because Complete takes the sender's own lock.
  for (auto& orphan : orphans) orphan->sender->Complete(*orphan, 0);
}

void MessageQueue::SetWaker(std::function<void()> waker) {
  std::lock_guard lock(mutex_);
  waker_ = std::move(waker);
}

std::shared_ptr<MessageQueue> QueueOf(DWORD threadId) {
  std::lock_guard lock(g_queuesMutex);
  const auto it = Queues().find(threadId);
  return it == Queues().end() ? nullptr : it->second;
}

std::shared_ptr<MessageQueue> MakeQueue(DWORD threadId) {
  std::lock_guard lock(g_queuesMutex);
  // operator[] inserts an empty slot for a new thread, so repeated calls return the same queue.
  auto& queue = Queues()[threadId];
  if (!queue) queue = std::make_shared<MessageQueue>(threadId);
  return queue;
}

std::shared_ptr<MessageQueue> CurrentQueue() { return MakeQueue(GetCurrentThreadId()); }

void RemoveQueue(DWORD threadId) {
  std::lock_guard lock(g_queuesMutex);
  Queues().erase(threadId);
}

void HandleSent(SentMessage& message) {
  LRESULT result = 0;
  if (message.call) {
    message.call();
  } else {
    // A call reports 0 as its result.
    result = CallWindowProcedure(message.window, message.message, message.wParam, message.lParam);
  }
  message.sender->Complete(message, result);
}

LRESULT SendAcross(const std::shared_ptr<MessageQueue>& target,
                   std::shared_ptr<SentMessage> message) {
  // A missing queue answers 0 at once, without waiting.
  if (!target) return 0;
  std::shared_ptr<MessageQueue> own = CurrentQueue();
  message->sender = own;
  target->Send(message);
  // Loops until the answer arrives, serving each send that comes to this thread in the meantime.
  while (!own->WaitForAnswer(*message)) {
    if (auto incoming = own->TakeSent()) HandleSent(*incoming);
  }
  return message->result;
}

}  // namespace platform::gui
