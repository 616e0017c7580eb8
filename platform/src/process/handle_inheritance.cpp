/*
 * Keeps the set of handles marked inheritable, apart from the handle table. A mark is set at
 * registration or through SetHandleInformation. CreateProcessW reads the marks through
 * IsInheritable and InheritableObjects. Marks of handles closed since marking are dropped when
 * InheritableObjects walks the set.
 */
#include "handle_inheritance.h"

#include <mutex>
#include <set>

#include "win/base.h"
#include "win/process.h"

namespace platform::process {
namespace {

struct Marks {
  std::mutex mutex;
  std::set<HANDLE> inheritable;
};

Marks& TheMarks() {
  static Marks* marks = new Marks;  // Outlives static destructors, as the handle table does.
  return *marks;
}

}  // namespace

HANDLE RegisterInheritable(std::shared_ptr<KernelObject> object, bool inheritable) {
  HANDLE handle = RegisterHandle(std::move(object));
  // The handle is registered first, because the mark is keyed by the handle value that
  // registration returns.
  if (inheritable) SetInheritable(handle, true);
  return handle;
}

bool IsInheritable(HANDLE handle) {
  Marks& marks = TheMarks();
  std::lock_guard lock(marks.mutex);
  return marks.inheritable.contains(handle);
}

void SetInheritable(HANDLE handle, bool inheritable) {
  Marks& marks = TheMarks();
  std::lock_guard lock(marks.mutex);
  if (inheritable) {
    marks.inheritable.insert(handle);
  } else {
    marks.inheritable.erase(handle);
  }
}

std::vector<std::shared_ptr<KernelObject>> InheritableObjects() {
  std::vector<std::shared_ptr<KernelObject>> objects;
  Marks& marks = TheMarks();
  std::lock_guard lock(marks.mutex);
  for (auto it = marks.inheritable.begin(); it != marks.inheritable.end();) {
    if (auto object = LookupHandle(*it)) {
      objects.push_back(std::move(object));
      ++it;
    } else {
      // erase returns the next position, so the walk continues without skipping an element.
      it = marks.inheritable.erase(it);  // closed since it was marked
    }
  }
  return objects;
}

}  // namespace platform::process

BOOL SetHandleInformation(HANDLE object, DWORD mask, DWORD flags) {
  if (!platform::LookupHandle(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Only HANDLE_FLAG_INHERIT is acted on; any other mask bits are accepted and change nothing.
  if ((mask & HANDLE_FLAG_INHERIT) != 0) {
    platform::process::SetInheritable(object, (flags & HANDLE_FLAG_INHERIT) != 0);
  }
  return TRUE;
}

BOOL GetHandleInformation(HANDLE object, LPDWORD flags) {
  if (!platform::LookupHandle(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (flags == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *flags = platform::process::IsInheritable(object) ? HANDLE_FLAG_INHERIT : 0;
  return TRUE;
}
