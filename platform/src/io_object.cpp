#include "platform/io_object.h"

#include <mutex>

#include "platform/machine_hooks.h"
#include "win/base.h"

namespace platform {

BOOL IoObject::Read(void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL IoObject::Write(const void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL IoObject::Flush() {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

BOOL IoObject::DeviceIoControl(DWORD, void*, DWORD, void*, DWORD, DWORD*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

namespace {
std::mutex& OpenerMutex() {
  static std::mutex mutex;
  return mutex;
}
DeviceOpener& Opener() {
  static DeviceOpener opener;
  return opener;
}
}  // namespace

void SetDeviceOpener(DeviceOpener opener) {
  std::lock_guard lock(OpenerMutex());
  Opener() = std::move(opener);
}

std::shared_ptr<IoObject> OpenDevice(const DeviceOpenRequest& request, DWORD* error) {
  EnsureMachineLoaded();
  DeviceOpener opener;
  {
    std::lock_guard lock(OpenerMutex());
    opener = Opener();
  }
  if (!opener) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  return opener(request, error);
}

}  // namespace platform
