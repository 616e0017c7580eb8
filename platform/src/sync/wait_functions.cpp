#include <algorithm>
#include <vector>

#include "platform/waitable.h"
#include "win/base.h"
#include "win/sync.h"

namespace {

DWORD Fail(DWORD error) {
  SetLastError(error);
  return WAIT_FAILED;
}

}  // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  // The handle's reference keeps the object alive while it is waited on,
  // even if another thread closes the handle.
  std::shared_ptr<platform::Waitable> object = platform::LookupHandleAs<platform::Waitable>(handle);
  if (!object) return Fail(ERROR_INVALID_HANDLE);
  platform::Waitable* const objects[] = {object.get()};
  return platform::WaitForObjects(objects, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr)
    return Fail(ERROR_INVALID_PARAMETER);
  std::vector<std::shared_ptr<platform::Waitable>> held;
  std::vector<platform::Waitable*> objects;
  for (DWORD i = 0; i < count; ++i) {
    held.push_back(platform::LookupHandleAs<platform::Waitable>(handles[i]));
    if (!held.back()) return Fail(ERROR_INVALID_HANDLE);
    objects.push_back(held.back().get());
  }
  // Waiting for all of one object twice could never be satisfied atomically.
  if (waitAll) {
    std::vector<platform::Waitable*> sorted = objects;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
      return Fail(ERROR_INVALID_PARAMETER);
  }
  return platform::WaitForObjects(objects, waitAll != FALSE, milliseconds);
}
