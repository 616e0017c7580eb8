// The first family's scans and opens.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// The scans take the caller's DEVINST array and count pointer straight to frame, and
// skipSystemDisk and makerOnly go on as ints.
QRX_EXPORT int NvmeScanController(DEVINST* list, int* count, int skipSystemDisk, int makerOnly) {
  return frame::ScanController(list, count, skipSystemDisk, makerOnly);
}

QRX_EXPORT int NvmeScanIrstDisk(DEVINST* list, int* count, int skipSystemDisk) {
  return frame::ScanIrstDisk(list, count, skipSystemDisk);
}

QRX_EXPORT int NvmeScanDisk(DEVINST* list, int* count) { return frame::ScanDisk(list, count); }

// Calls the same frame::ScanDisk as NvmeScanDisk, so the two exports behave alike.
QRX_EXPORT int NvmeScanDiskInternal(DEVINST* list, int* count) {
  return frame::ScanDisk(list, count);
}

// The by-instance opens take the slot first, then a DEVINST.
QRX_EXPORT int NvmeOpenByInst(int slot, DEVINST devInst) {
  return frame::OpenByInst(slot, devInst);
}

QRX_EXPORT int NvmeOpenIrstDisk(int slot, DEVINST devInst) {
  return frame::OpenIrstDisk(slot, devInst);
}

QRX_EXPORT int NvmeOpenUsbDisk(int slot, DEVINST devInst) {
  return frame::OpenUsbDisk(slot, devInst);
}

QRX_EXPORT int NvmeOpen(int index) { return frame::Open(nullptr, index); }

QRX_EXPORT int NvmeOpenDisk(int index) { return frame::OpenDisk(nullptr, index); }

// Calls frame::OpenByNum, not the frame::OpenAnyByNum used by the second family's Nvme_OpenByNum.
QRX_EXPORT int NvmeOpenByNum(int diskNumber) { return frame::OpenByNum(diskNumber); }

QRX_EXPORT int NvmeOpenUsbDiskByNum(int diskNumber) { return frame::OpenUsbDiskByNum(diskNumber); }
