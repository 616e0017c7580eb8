/*
 * Keeps the process-wide handle table: a registered object gets a new handle value, can be looked
 * up by that handle, and on release leaves the table and is then told it was closed. CloseHandle
 * goes through the release and sets the calling thread's last error when the handle is unknown.
 */
#include "platform/kernel_object.h"

#include <mutex>
#include <unordered_map>

#include "win/base.h"

namespace platform {
namespace {

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> objects;
  ULONG_PTR next = 0x100;  // Handles are multiples of 4, as on Windows.
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // Outlives static destructors.
  return *table;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  ULONG_PTR value = table.next;
  // Values only count up from 0x100 (0x100, 0x104, ...), so a closed handle's value is never
  // handed out again.
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  // A shared copy is returned, so the object lives on even if another thread closes the handle
  // meanwhile.
  return it == table.objects.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == table.objects.end()) return false;
    // The object is moved out so it is still alive when OnHandleClosed runs below.
    object = std::move(it->second);
    table.objects.erase(it);
  }
  // Outside the table lock: closing may take other locks.
  object->OnHandleClosed();
  return true;
}

std::size_t OpenHandleCount() {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.objects.size();
}

}  // namespace platform

namespace {
// Kept per thread, so one thread's failures never change another thread's GetLastError.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

BOOL CloseHandle(HANDLE handle) {
  if (!platform::ReleaseHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
