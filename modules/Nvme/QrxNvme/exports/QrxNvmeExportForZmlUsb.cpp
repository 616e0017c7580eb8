// The second family's exports of the USB bridge link and power operations.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Each export here forwards unchanged to the frame function of the same name without Nvme_,
// including the arguments named unused, unused1 and unused2, and returns its int.
QRX_EXPORT int Nvme_UsbCheckAndPutBridgePatch(CString* errorText, int patchSelect, int unused,
                                              int slot) {
  return frame::UsbCheckAndPutBridgePatch(errorText, patchSelect, unused, slot);
}

QRX_EXPORT int Nvme_UsbPowerOff(CString* errorText, int unused1, int unused2, int slot) {
  return frame::UsbPowerOff(errorText, unused1, unused2, slot);
}

// UsbPowerOn and UsbRelink take the same patchSelect and versionCheck pair, in the same order.
QRX_EXPORT int Nvme_UsbPowerOn(CString* errorText, int patchSelect, int versionCheck, int slot) {
  return frame::UsbPowerOn(errorText, patchSelect, versionCheck, slot);
}

QRX_EXPORT int Nvme_UsbReconnect(CString* errorText, int slot) {
  return frame::UsbReconnect(errorText, slot);
}

QRX_EXPORT int Nvme_UsbRelink(CString* errorText, int patchSelect, int versionCheck, int slot) {
  return frame::UsbRelink(errorText, patchSelect, versionCheck, slot);
}

QRX_EXPORT int Nvme_UsbReset(CString* errorText, DWORD address, int mode, int slot) {
  return frame::UsbReset(errorText, address, mode, slot);
}

// status and link are two separate out pointers, handed on as given without a null check.
QRX_EXPORT int Nvme_UsbStatus(CString* errorText, int unused, int versionCheck, int* status,
                              int* link, int slot) {
  return frame::UsbStatus(errorText, unused, versionCheck, status, link, slot);
}

QRX_EXPORT int Nvme_UsbVendor(CString* errorText, int* kind, int slot) {
  return frame::UsbVendor(errorText, kind, slot);
}
