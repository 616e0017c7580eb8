// Frames of the USB bridge link and power operations, and of the bridge
// tests on the slot's disk.
#include "exports/ExportFrame.h"
#include "exports/Frames.h"

namespace frame {

namespace {

// A bridge test on the disk the slot holds.
int TestSlotDisk(CString* errorText, int slot, int (*test)(DEVINST)) {
  // The frame only requires the slot to be open. `test` is a plain function pointer, so the
  // NvmeSSD members passed to it must be static functions. They receive the DEVINST of the slot's
  // disk, not the slot object.
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  // A null device returns 0 without calling frame.Result; otherwise the test's value goes through
  // frame.Result.
  return device != nullptr ? frame.Result(test(device->DiskDevInst())) : 0;
}

}  // namespace

int UsbCheckAndPutBridgePatch(CString* errorText, int patchSelect, int unused, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::UsbCheckAndPutBridgePatch, patchSelect, unused);
}

int UsbIsAsDisk(CString* errorText, int slot) {
  return TestSlotDisk(errorText, slot, &NvmeSSD::UsbIsAsDisk);
}

int UsbIsQxDisk(CString* errorText, int slot) {
  return TestSlotDisk(errorText, slot, &NvmeSSD::UsbIsQxDisk);
}

int UsbPowerOff(CString* errorText, int unused1, int unused2, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::UsbPowerOff, unused1, unused2);
}

int UsbPowerOn(CString* errorText, int patchSelect, int versionCheck, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::UsbPowerOn, patchSelect, versionCheck);
}

int UsbReconnect(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::UsbReconnect);
}

// UsbRelink forwards to NvmeSSD::UsbNvmeRelink, and UsbReset below forwards to UsbNvmeReset. Their
// patch, version, address and mode arguments reach the device unchecked.
int UsbRelink(CString* errorText, int patchSelect, int versionCheck, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::UsbNvmeRelink, patchSelect, versionCheck);
}

int UsbReset(CString* errorText, DWORD address, int mode, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::UsbNvmeReset, address, mode);
}

int UsbStatus(CString* errorText, int unused, int versionCheck, int* status, int* link, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::UsbStatus, unused, versionCheck, status, link);
}

int UsbVendor(CString* errorText, int* kind, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::UsbVendor, kind);
}

}  // namespace frame
