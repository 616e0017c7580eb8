#include "platform/waitable.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "winerror.h"

namespace platform {
namespace {

struct WaitState {
  std::mutex mutex;
  std::condition_variable changed;
};

WaitState& State() {
  static WaitState* state = new WaitState;  // Outlives static destructors.
  return *state;
}

// Under the wait lock: the result when the wait is satisfied now, else nothing.
bool TrySatisfy(std::span<Waitable* const> objects, bool waitAll, DWORD* result) {
  if (waitAll) {
    for (Waitable* object : objects)
      if (!object->IsSignaled()) return false;
    for (Waitable* object : objects) object->Acquire();
    *result = WAIT_OBJECT_0;
    return true;
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->IsSignaled()) {
      objects[i]->Acquire();
      *result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

void Waitable::ChangeState(const std::function<void()>& change) {
  WaitState& state = State();
  {
    std::lock_guard lock(state.mutex);
    change();
  }
  state.changed.notify_all();
}

void Waitable::ReadState(const std::function<void()>& read) {
  std::lock_guard lock(State().mutex);
  read();
}

DWORD WaitForObjects(std::span<Waitable* const> objects, bool waitAll, DWORD machineMs) {
  // The real deadline is fixed when the wait starts; a later change of the
  // clock's scale does not stretch or shorten a wait already running.
  const bool forever = machineMs == INFINITE;
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::nanoseconds(forever ? 0 : clock::ToRealNanoseconds(machineMs));
  WaitState& state = State();
  std::unique_lock lock(state.mutex);
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (TrySatisfy(objects, waitAll, &result)) return result;
    if (forever) {
      state.changed.wait(lock);
    } else if (state.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      return TrySatisfy(objects, waitAll, &result) ? result : WAIT_TIMEOUT;
    }
  }
}

}  // namespace platform
