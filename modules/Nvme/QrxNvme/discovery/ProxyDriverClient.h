// The user-mode client of the proxy driver QrxPpx: install and removal
// (QrxPpxInit, QrxPpxUninit), and requests for PCI configuration space by
// bus, device and function and for physical memory, one I/O control each,
// on a device handle opened and closed per request.
#pragma once

#include <windows.h>

#include "common/QrxExport.h"
#include "qrxppx_ioctl.h"

// 1 when the driver runs.
QRX_EXPORT int QrxPpxInit();
// The result of DriverOperation::UnloadDriver.
QRX_EXPORT int QrxPpxUninit();

// Configuration space: ECAM (4096 bytes) when the machine has an MCFG table,
// else the HAL (256 bytes). A range outside that window, a length below 1 or
// an offset below 0 is refused before the driver is opened. A write is one
// request per byte and succeeds only when every byte was written.
BOOL QrxPpxReadPcieConfigSpace(int bus, int device, int function, BYTE* buffer, int offset,
                               int length, int* returned);
BOOL QrxPpxWritePcieConfigSpace(int bus, int device, int function, const BYTE* bytes, int offset,
                                int length, int* written);

// Physical memory at (addressHigh << 32) | addressLow; a length below 1 is
// refused. A write is one request per byte and succeeds only when every
// byte was written.
BOOL QrxPpxReadHwData(DWORD addressLow, DWORD addressHigh, int length, BYTE* buffer, int* returned);
BOOL QrxPpxWriteHwData(DWORD addressLow, DWORD addressHigh, int length, const BYTE* bytes,
                       int* written);

// One request on a fresh handle of \\.\QrxPpx.
BOOL QrxPpxSendRead(const ProxyIoRequest* request, BYTE* buffer, int length, int* returned);
BOOL QrxPpxSendReadHw(const ProxyIoRequest* request, BYTE* buffer, int length, int* returned);
BOOL QrxPpxSendWrite(const ProxyIoRequest* request, int* returned);
BOOL QrxPpxSendWriteHw(const ProxyIoRequest* request, int* returned);
