// Kernel objects that WaitForSingleObject and WaitForMultipleObjects can wait
// on: events, mutexes, semaphores, threads, and (elsewhere) processes.
//
// One process-wide lock guards the signal state of every waitable object and
// one condition variable wakes all waiters at every change; each waiter then
// re-checks its own objects. This is simple and makes wait-all atomic (all
// objects are checked and acquired under the same lock); the program has few
// threads, so waking them all is cheap.
//
// To become waitable, derive from Waitable, answer IsSignaled() (and Acquire()
// when a successful wait consumes the signal), and change the state the
// answer depends on only inside ChangeState(), which wakes the waiters.
#pragma once

#include "platform/api.h"

#include <functional>
#include <memory>
#include <span>

#include "platform/kernel_object.h"
#include "win/types.h"

namespace platform {

class PLATFORM_API Waitable : public KernelObject {
 public:
  // Both are called with the wait lock held, on the waiting thread.
  [[nodiscard]] virtual bool IsSignaled() const = 0;
  // Called once a wait on this object is satisfied: an auto-reset event
  // resets, a mutex becomes owned by the waiter, a semaphore counts down.
  virtual void Acquire() {}

 protected:
  // Runs `change` under the wait lock, then wakes every waiter.
  static void ChangeState(const std::function<void()>& change);
  // Runs `read` under the wait lock, for a consistent look at the state.
  static void ReadState(const std::function<void()>& read);
};

// Waits until one (waitAll false) or all (waitAll true) objects are signaled,
// acquires them and returns WAIT_OBJECT_0 + index (the lowest signaled index
// for wait-any, 0 for wait-all), or WAIT_TIMEOUT after `machineMs`
// milliseconds of machine time (INFINITE waits forever). Null entries are not
// allowed. Sets no last error.
[[nodiscard]] PLATFORM_API DWORD WaitForObjects(std::span<Waitable* const> objects, bool waitAll,
                                                DWORD machineMs);

}  // namespace platform
