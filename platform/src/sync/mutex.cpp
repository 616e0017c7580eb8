/*
 * Recursive mutexes as Waitable objects, tracked by owning thread id and recursion depth, with the
 * Win32 mutex calls over them. Acquire runs under the wait lock once IsSignaled holds, so the
 * owner and the depth change together. Release goes through ChangeState so that waiters wake.
 * Mutex names are machine-scoped, and a name another process already holds gives a new object here
 * that is never initially owned.
 */
#include "platform/text.h"
#include "sync_objects.h"
#include "win/sync.h"

namespace platform {

Mutex::Mutex(bool initialOwner) {
  if (initialOwner) {
    owner_ = GetCurrentThreadId();
    recursion_ = 1;
  }
}

// The mutex is free, or the caller already owns it and may take it again; this is what makes it
// recursive.
bool Mutex::IsSignaled() const { return owner_ == 0 || owner_ == GetCurrentThreadId(); }

// For example, thread 0x108 acquiring twice leaves owner 0x108 and recursion 2, so it takes two
// Releases to free it.
void Mutex::Acquire() {
  owner_ = GetCurrentThreadId();
  ++recursion_;
}

bool Mutex::Release() {
  bool released = false;
  ChangeState([this, &released] {
    // A thread that does not own the mutex changes nothing, and ReleaseMutex then sets
    // ERROR_NOT_OWNER.
    if (owner_ != GetCurrentThreadId()) return;
    if (--recursion_ == 0) owner_ = 0;
    released = true;
  });
  return released;
}

}  // namespace platform

// The name is the machine's: a second program finds the first one's mutex.
// A mutex that exists already is opened without taking ownership.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  return platform::CreateSyncObject<platform::Mutex>(
      name,
      [&](bool existing) {
        // A name that already exists in another process gives an unowned mutex, whatever
        // initialOwner says.
        return std::make_shared<platform::Mutex>(initialOwner != FALSE && !existing);
      },
      platform::NameScope::Machine);
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  if (name == nullptr) return CreateMutexW(attributes, initialOwner, nullptr);
  const std::wstring wide = platform::AnsiToWide(name);
  return CreateMutexW(attributes, initialOwner, wide.c_str());
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = platform::SyncObjectOf<platform::Mutex>(mutex);
  if (!object) return FALSE;
  if (!object->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
