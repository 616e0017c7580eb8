// The waitable objects behind event, mutex and semaphore handles, and the
// process-wide directory of their names.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/kernel_object.h"
#include "platform/waitable.h"
#include "win/base.h"

namespace platform {

class Event final : public Waitable {
 public:
  Event(bool manualReset, bool signaled) : manualReset_(manualReset), signaled_(signaled) {}
  bool IsSignaled() const override { return signaled_; }
  void Acquire() override {
    if (!manualReset_) signaled_ = false;
  }
  void Set();
  void Reset();

 private:
  const bool manualReset_;
  bool signaled_;
};

// Owned by one thread at a time, recursively.
class Mutex final : public Waitable {
 public:
  explicit Mutex(bool initialOwner);
  bool IsSignaled() const override;
  void Acquire() override;
  // False when the calling thread does not own the mutex.
  [[nodiscard]] bool Release();

 private:
  DWORD owner_ = 0;  // thread id, 0 when free
  DWORD recursion_ = 0;
};

class Semaphore final : public Waitable {
 public:
  Semaphore(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
  bool IsSignaled() const override { return count_ > 0; }
  void Acquire() override { --count_; }
  // False when the count would pass the maximum (nothing changes then).
  [[nodiscard]] bool Release(LONG releaseCount, LONG* previous);

 private:
  LONG count_;
  const LONG maximum_;
};

// How far a name reaches. Events and semaphores are shared by the threads of
// one process; a mutex's name is the machine's, so that a program can find
// another one running (one program per PC). Only the name is machine-wide: a
// mutex found in another process is a new object of this one, neither owned
// nor waited on across processes.
enum class NameScope { Process, Machine };

// Makes the object; `existing` tells that the name already stood for one
// (another process's), whose creator's settings hold (a mutex's initial
// owner is then ignored).
using MakeWaitable = std::function<std::shared_ptr<Waitable>(bool existing)>;

// Creates a new object, or with a name opens the live object of that name.
// Sets the last error as CreateEvent/CreateMutex do: ERROR_ALREADY_EXISTS for
// an existing object, 0 for a new one, ERROR_INVALID_HANDLE (and NULL) when
// the name belongs to an object of another kind, ERROR_FILENAME_EXCED_RANGE
// (and NULL) for a machine-wide name the machine cannot keep as a file name.
HANDLE CreateNamedWaitable(LPCWSTR name, const MakeWaitable& make,
                           const std::function<bool(const Waitable&)>& isSameKind,
                           NameScope scope = NameScope::Process);

template <class T>
HANDLE CreateSyncObject(LPCWSTR name, const std::function<std::shared_ptr<T>(bool)>& make,
                        NameScope scope = NameScope::Process) {
  return CreateNamedWaitable(
      name, [&make](bool existing) -> std::shared_ptr<Waitable> { return make(existing); },
      [](const Waitable& object) { return dynamic_cast<const T*>(&object) != nullptr; }, scope);
}

// The object of a handle of the given kind, or nullptr after setting
// ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> SyncObjectOf(HANDLE handle) {
  std::shared_ptr<T> object = LookupHandleAs<T>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace platform
