/*
 * This is the base IoObject, whose reads, writes, flushes and device controls each fail with
 * ERROR_INVALID_FUNCTION unless a subclass overrides them, and which has no host descriptor (-1).
 * OpenDevice passes the request to the current machine.
 */
#include "platform/io_object.h"

#include "platform/machine/services.h"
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

int IoObject::HostDescriptor() const { return -1; }

std::shared_ptr<IoObject> OpenDevice(const DeviceOpenRequest& request, DWORD* error) {
  return machine::Current().OpenDevice(request, error);
}

}  // namespace platform
