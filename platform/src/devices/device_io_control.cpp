/*
 * Carries out DeviceIoControl on platform I/O objects. The handle is looked up as an IoObject and
 * the caller's pointers are checked. The object's own DeviceIoControl then does the work before
 * this function returns. The byte count and status reach the caller through lpBytesReturned, the
 * OVERLAPPED fields, or both.
 */
#include "win/ioctl.h"

#include "platform/io_object.h"
#include "win/base.h"

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                     LPOVERLAPPED lpOverlapped) {
  auto object = platform::LookupHandleAs<platform::IoObject>(hDevice);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // With neither pointer, the byte count would have nowhere to go, so the call is refused before
  // the object runs.
  if (lpBytesReturned == nullptr && lpOverlapped == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A buffer the caller sizes but does not give cannot be probed.
  if ((lpInBuffer == nullptr && nInBufferSize != 0) ||
      (lpOutBuffer == nullptr && nOutBufferSize != 0)) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  // The count goes to a local first, so the object always gets a valid pointer whichever of the
  // caller's outputs exist.
  DWORD returned = 0;
  const BOOL ok = object->DeviceIoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                          nOutBufferSize, &returned);
  if (lpBytesReturned != nullptr) *lpBytesReturned = returned;
  if (lpOverlapped != nullptr) {
    // The request has already finished, so the OVERLAPPED records the result now: Internal holds 0
    // or the error the object left, and InternalHigh holds the bytes.
    lpOverlapped->Internal = ok ? 0 : GetLastError();
    lpOverlapped->InternalHigh = returned;
  }
  return ok;
}
