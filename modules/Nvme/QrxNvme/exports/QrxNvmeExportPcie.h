// The PCIe link-power and configuration-space exports, by slot and by
// bus/device/function or physical address, in both families: they start the
// proxy driver (QrxPpxInit) and send their requests through it. The first
// family leaves the driver running; the second family (error text first)
// removes it after every call in which it could be started.
#pragma once

#include <afxstr.h>
#include <windows.h>

#include "common/QrxExport.h"

QRX_EXPORT int NvmeSetAspm(int aspmControl, int slot);
QRX_EXPORT int NvmeSetL12(BYTE value, int slot);
QRX_EXPORT int NvmeReadPcieConfigSpace(int unused1, int unused2, void* buffer, int slot);
QRX_EXPORT int QrxReadHwData(DWORD addressLow, DWORD addressHigh, DWORD length, void* buffer);
QRX_EXPORT int QrxWriteHwData(DWORD addressLow, DWORD addressHigh, DWORD length, const void* data);
QRX_EXPORT int QrxReadPcieConfigSpaceByBdf(DWORD bus, DWORD device, DWORD function, DWORD unused1,
                                           DWORD unused2, void* buffer);
QRX_EXPORT int QrxWritePcieConfigSpaceByBdf(DWORD bus, DWORD device, DWORD function, DWORD offset,
                                            DWORD length, const void* data);

QRX_EXPORT int Nvme_SetAspm(CString* errorText, int aspmControl, int slot);
QRX_EXPORT int Nvme_ReadPcieConfigSpace(CString* errorText, int unused1, int unused2, void* buffer,
                                        int slot);
QRX_EXPORT int Qrx_ReadHwData(CString* errorText, DWORD addressLow, DWORD addressHigh, DWORD length,
                              void* buffer);
QRX_EXPORT int Qrx_WriteHwData(CString* errorText, DWORD addressLow, DWORD addressHigh,
                               DWORD length, const void* data);
QRX_EXPORT int Qrx_ReadPcieConfigSpaceByBdf(CString* errorText, DWORD bus, DWORD device,
                                            DWORD function, DWORD unused1, DWORD unused2,
                                            void* buffer);
QRX_EXPORT int Qrx_WritePcieConfigSpaceByBdf(CString* errorText, DWORD bus, DWORD device,
                                             DWORD function, DWORD offset, DWORD length,
                                             const void* data);
