// The first family's exports of the standard NVMe operations and the slot's queries.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Gives each standard NVMe operation and slot query a plain entry point that forwards its
// arguments, in the same order, to the frame function of the same name and returns that function's
// int result unchanged. Every call here passes nullptr where the second family's Nvme_ exports
// pass the caller's CString pointer, so these entry points have no way to hand error text back.
// The slot argument is always last and is passed on as given, with no check at this layer.
QRX_EXPORT int NvmeAddDsmRange(DWORD lbaLow, DWORD lbaHigh, DWORD length, int slot) {
  return frame::AddDsmRange(nullptr, lbaLow, lbaHigh, length, slot);
}

QRX_EXPORT int NvmeCompare(DWORD lba, WORD count, BYTE fua, const char* path, int slot) {
  return frame::Compare(nullptr, lba, count, fua, path, slot);
}

QRX_EXPORT int NvmeDataSetManagement(DWORD lbaLow, DWORD lbaHigh, DWORD length, int slot) {
  return frame::DataSetManagement(nullptr, lbaLow, lbaHigh, length, slot);
}

QRX_EXPORT int NvmeDoDsm(int slot) { return frame::DoDsm(nullptr, slot); }

QRX_EXPORT int NvmeFormat(int slot) { return frame::Format(nullptr, slot); }

QRX_EXPORT int NvmeFwActivate(BYTE slotNumber, BYTE action, int slot) {
  return frame::FwActivate(nullptr, slotNumber, action, slot);
}

QRX_EXPORT int NvmeFwDownload(DWORD offset, DWORD length, const char* path, int slot) {
  return frame::FwDownload(nullptr, offset, length, path, slot);
}

// Unlike NvmeFwDownload, this variant takes the image as a memory pointer rather than a path;
// offsetDwords and lengthDwords go through unconverted, so any scaling happens inside
// frame::FwDownload2.
QRX_EXPORT int NvmeFwDownload2(DWORD offsetDwords, DWORD lengthDwords, const void* image,
                               int slot) {
  return frame::FwDownload2(nullptr, offsetDwords, lengthDwords, image, slot);
}

QRX_EXPORT int NvmeFwInfo(int slot) { return frame::FwInfo(nullptr, slot); }

// Results come back only through data and dw0, both written by frame::GetFeature; the int returned
// is that function's own result.
QRX_EXPORT int NvmeGetFeature(BYTE featureId, DWORD length, void* data, DWORD* dw0, int slot) {
  return frame::GetFeature(nullptr, featureId, length, data, dw0, slot);
}

QRX_EXPORT int NvmeGetLog(DWORD logId, DWORD length, void* buffer, int slot) {
  return frame::GetLog(nullptr, logId, length, buffer, slot);
}

QRX_EXPORT int NvmeSanitize(DWORD unused, BYTE action, BYTE allowUnrestrictedExit,
                            BYTE noDeallocate, int slot) {
  return frame::Sanitize(nullptr, unused, action, allowUnrestrictedExit, noDeallocate, slot);
}

QRX_EXPORT int NvmeSetFeature(BYTE featureId, DWORD value, int slot) {
  return frame::SetFeature(nullptr, featureId, value, slot);
}

QRX_EXPORT int NvmeStatus(DWORD offset, DWORD length, void* buffer, int slot) {
  return frame::Status(nullptr, offset, length, buffer, slot);
}

QRX_EXPORT int NvmeStatusLun(DWORD nsIndex, DWORD offset, DWORD length, void* buffer, int slot) {
  return frame::StatusLun(nullptr, nsIndex, offset, length, buffer, slot);
}

QRX_EXPORT int NvmeWriteUncorrectable(DWORD lba, WORD count, int slot) {
  return frame::WriteUncorrectable(nullptr, lba, count, slot);
}

QRX_EXPORT int NvmeGetMaxTxLen(DWORD* maxTransferBytes, int slot) {
  return frame::GetMaxTxLen(nullptr, maxTransferBytes, slot);
}

// No length travels with name, path or text in these query exports, so each caller must supply
// storage big enough for what the frame function writes.
QRX_EXPORT int NvmeGetDevName(char* name, int slot) {
  return frame::GetDevName(nullptr, name, slot);
}

QRX_EXPORT int NvmeGetDevPath(char* path, int slot) {
  return frame::GetDevPath(nullptr, path, slot);
}

QRX_EXPORT int NvmeGetDiskNum(int* diskNumber, int slot) {
  return frame::GetDiskNum(nullptr, diskNumber, slot);
}

QRX_EXPORT int NvmeGetPath(char* text, int slot) { return frame::GetPath(nullptr, text, slot); }

QRX_EXPORT int NvmeGetPath2(BYTE partitionIndex, int* driveIndex, int slot) {
  return frame::GetPath2(nullptr, partitionIndex, driveIndex, slot);
}

// Identify takes buffer before length, the reverse of GetLog and Status, and the second family's
// admin file has no matching export.
QRX_EXPORT int NvmeIdentify(void* buffer, DWORD length, int slot) {
  return frame::Identify(nullptr, buffer, length, slot);
}
