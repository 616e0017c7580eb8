// Critical sections: recursive locks, as on Windows.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "win/sync.h"

namespace platform {

class CriticalSectionLock {
 public:
  std::recursive_mutex mutex;
};

}  // namespace platform

namespace {

// Using a section that was never initialized (or already deleted) is a
// program fault that crashes on Windows; stop here with a clear message.
platform::CriticalSectionLock& LockOf(LPCRITICAL_SECTION section) {
  if (section == nullptr || !section->lock) {
    std::fputs("fatal: critical section used before InitializeCriticalSection\n", stderr);
    std::abort();
  }
  return *section->lock;
}

}  // namespace

void platform::CriticalSectionLockDeleter::operator()(CriticalSectionLock* lock) const noexcept {
  delete lock;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  section->lock.reset(new platform::CriticalSectionLock);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD /*spinCount*/) {
  InitializeCriticalSection(section);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { LockOf(section).mutex.lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return LockOf(section).mutex.try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { LockOf(section).mutex.unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) { section->lock.reset(); }
