// The process's handle table. Every HANDLE the platform gives out (files,
// events, threads, devices, registry keys, ...) names a KernelObject here;
// CloseHandle drops the table's reference.
#pragma once

#include "platform/api.h"

#include <memory>

#include "win/types.h"

namespace platform {

class PLATFORM_API KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Called when the handle that names the object is closed.
  virtual void OnHandleClosed() {}
};

// Registers the object and returns a new handle for it (never NULL, never
// INVALID_HANDLE_VALUE).
PLATFORM_API HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or nullptr for an unknown or closed handle.
PLATFORM_API std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Removes the handle; false when it was not open.
PLATFORM_API bool ReleaseHandle(HANDLE handle);

// Number of open handles, for leak checks in tests.
PLATFORM_API std::size_t OpenHandleCount();

}  // namespace platform
