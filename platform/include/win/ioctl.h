// DeviceIoControl: a control request on a device handle (see winioctl.h,
// ntddscsi.h and usbioctl.h for the codes and their records).
#pragma once

#include "platform/api.h"

#include "win/file.h"
#include "win/types.h"

// I/O completes before the call returns; an OVERLAPPED receives the status
// (Internal) and the byte count (InternalHigh).
PLATFORM_API BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer,
                                  DWORD nInBufferSize, LPVOID lpOutBuffer, DWORD nOutBufferSize,
                                  LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);
