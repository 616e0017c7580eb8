// The first family's exports of the USB bridge link and power operations.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Like the rest of this file, hands every argument through to the frame function of the matching
// name behind a leading nullptr and returns its result as is; unused parameters still travel
// through.
QRX_EXPORT int NvmeUsbCheckAndPutBridgePatch(int patchSelect, int unused, int slot) {
  return frame::UsbCheckAndPutBridgePatch(nullptr, patchSelect, unused, slot);
}

QRX_EXPORT int NvmeUsbIsAsDisk(int slot) { return frame::UsbIsAsDisk(nullptr, slot); }

QRX_EXPORT int NvmeUsbIsQxDisk(int slot) { return frame::UsbIsQxDisk(nullptr, slot); }

QRX_EXPORT int NvmeUsbPowerOff(int unused1, int unused2, int slot) {
  return frame::UsbPowerOff(nullptr, unused1, unused2, slot);
}

QRX_EXPORT int NvmeUsbPowerOn(int patchSelect, int versionCheck, int slot) {
  return frame::UsbPowerOn(nullptr, patchSelect, versionCheck, slot);
}

QRX_EXPORT int NvmeUsbReconnect(int slot) { return frame::UsbReconnect(nullptr, slot); }

QRX_EXPORT int NvmeUsbRelink(int patchSelect, int versionCheck, int slot) {
  return frame::UsbRelink(nullptr, patchSelect, versionCheck, slot);
}

// address is a DWORD and mode an int, both passed on as given.
QRX_EXPORT int NvmeUsbReset(DWORD address, int mode, int slot) {
  return frame::UsbReset(nullptr, address, mode, slot);
}

// status and link are out-pointers that only the frame writes; this export passes them on without
// a null check.
QRX_EXPORT int NvmeUsbStatus(int unused, int versionCheck, int* status, int* link, int slot) {
  return frame::UsbStatus(nullptr, unused, versionCheck, status, link, slot);
}

QRX_EXPORT int NvmeUsbVendor(int* kind, int slot) { return frame::UsbVendor(nullptr, kind, slot); }
