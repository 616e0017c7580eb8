/*
 * Counting semaphores as Waitable objects, with the Win32 calls to create and release them. A
 * successful wait's Acquire lowers the count under the wait lock. Release raises it through
 * ChangeState so that waiters wake. CreateSemaphoreW checks the counts before making a
 * process-scoped object, and ReleaseSemaphore maps each refusal to its own error.
 */
#include "sync_objects.h"
#include "win/sync.h"

namespace platform {

bool Semaphore::Release(LONG releaseCount, LONG* previous) {
  bool released = false;
  ChangeState([&] {
    // Comparing against maximum_ - count_ cannot overflow, while count_ + releaseCount could. For
    // example, with a maximum of 5 and a count of 3, releasing 2 gives 5, and releasing 3 is
    // refused with the count and *previous left untouched.
    if (releaseCount > maximum_ - count_) return;
    if (previous != nullptr) *previous = count_;
    count_ += releaseCount;
    released = true;
  });
  return released;
}

}  // namespace platform

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  // Requires 0 <= initialCount <= maximumCount and maximumCount >= 1; for example, (0, 1) passes,
  // and (2, 1) fails with NULL.
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::CreateSyncObject<platform::Semaphore>(name, [&](bool) {
    return std::make_shared<platform::Semaphore>(initialCount, maximumCount);
  });
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto object = platform::SyncObjectOf<platform::Semaphore>(semaphore);
  if (!object) return FALSE;
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->Release(releaseCount, previousCount)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}
