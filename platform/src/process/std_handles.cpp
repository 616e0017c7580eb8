// The process's standard handles: the program has no console, so they are
// NULL until the program sets them.
#include <array>
#include <mutex>

#include "win/base.h"
#include "win/process.h"

namespace {

struct StdHandles {
  std::mutex mutex;
  std::array<HANDLE, 3> handles{};
};

StdHandles& TheHandles() {
  static StdHandles handles;
  return handles;
}

// STD_INPUT_HANDLE .. STD_ERROR_HANDLE -> 0 .. 2; -1 for anything else.
int Slot(DWORD which) {
  const auto slot = static_cast<int>(STD_INPUT_HANDLE - which);
  return slot >= 0 && slot < 3 ? slot : -1;
}

}  // namespace

HANDLE GetStdHandle(DWORD which) {
  const int slot = Slot(which);
  if (slot < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
  StdHandles& handles = TheHandles();
  std::lock_guard lock(handles.mutex);
  return handles.handles[static_cast<std::size_t>(slot)];
}

BOOL SetStdHandle(DWORD which, HANDLE handle) {
  const int slot = Slot(which);
  if (slot < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  StdHandles& handles = TheHandles();
  std::lock_guard lock(handles.mutex);
  handles.handles[static_cast<std::size_t>(slot)] = handle;
  return TRUE;
}
