// The second family's exports of the standard NVMe operations and the slot's queries.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Mirrors the first family's admin exports with a leading CString pointer, which is passed
// straight through as the first argument of the same frame function so that callers of this family
// can receive error text. Apart from that pointer, each entry point forwards its remaining
// arguments in order and returns the frame function's int result unchanged. Nothing here checks
// errorText for null or the slot for range; whatever frame does with them applies. The set matches
// the first family except that Nvme_StandardSelfTest is added and there is no Identify.
QRX_EXPORT int Nvme_AddDsmRange(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD length,
                                int slot) {
  return frame::AddDsmRange(errorText, lbaLow, lbaHigh, length, slot);
}

QRX_EXPORT int Nvme_Compare(CString* errorText, DWORD lba, WORD count, BYTE fua, const char* path,
                            int slot) {
  return frame::Compare(errorText, lba, count, fua, path, slot);
}

QRX_EXPORT int Nvme_DataSetManagement(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD length,
                                      int slot) {
  return frame::DataSetManagement(errorText, lbaLow, lbaHigh, length, slot);
}

QRX_EXPORT int Nvme_DoDsm(CString* errorText, int slot) { return frame::DoDsm(errorText, slot); }

QRX_EXPORT int Nvme_Format(CString* errorText, int slot) { return frame::Format(errorText, slot); }

QRX_EXPORT int Nvme_FwActivate(CString* errorText, BYTE slotNumber, BYTE action, int slot) {
  return frame::FwActivate(errorText, slotNumber, action, slot);
}

QRX_EXPORT int Nvme_FwDownload(CString* errorText, DWORD offset, DWORD length, const char* path,
                               int slot) {
  return frame::FwDownload(errorText, offset, length, path, slot);
}

QRX_EXPORT int Nvme_FwDownload2(CString* errorText, DWORD offsetDwords, DWORD lengthDwords,
                                const void* image, int slot) {
  return frame::FwDownload2(errorText, offsetDwords, lengthDwords, image, slot);
}

QRX_EXPORT int Nvme_FwInfo(CString* errorText, int slot) { return frame::FwInfo(errorText, slot); }

// The feature is returned through data and dw0, while any error text goes through errorText in the
// same frame::GetFeature call; the int result comes from that call as well.
QRX_EXPORT int Nvme_GetFeature(CString* errorText, BYTE featureId, DWORD length, void* data,
                               DWORD* dw0, int slot) {
  return frame::GetFeature(errorText, featureId, length, data, dw0, slot);
}

QRX_EXPORT int Nvme_GetLog(CString* errorText, DWORD logId, DWORD length, void* buffer, int slot) {
  return frame::GetLog(errorText, logId, length, buffer, slot);
}

// The argument named unused is still passed on in its position; dropping it would shift action and
// the two flag bytes onto the wrong frame::Sanitize parameters.
QRX_EXPORT int Nvme_Sanitize(CString* errorText, DWORD unused, BYTE action,
                             BYTE allowUnrestrictedExit, BYTE noDeallocate, int slot) {
  return frame::Sanitize(errorText, unused, action, allowUnrestrictedExit, noDeallocate, slot);
}

QRX_EXPORT int Nvme_SetFeature(CString* errorText, BYTE featureId, DWORD value, int slot) {
  return frame::SetFeature(errorText, featureId, value, slot);
}

// Only this family exports the self-test entry; code is forwarded as a single byte with no range
// check here.
QRX_EXPORT int Nvme_StandardSelfTest(CString* errorText, BYTE code, int slot) {
  return frame::StandardSelfTest(errorText, code, slot);
}

QRX_EXPORT int Nvme_Status(CString* errorText, DWORD offset, DWORD length, void* buffer, int slot) {
  return frame::Status(errorText, offset, length, buffer, slot);
}

QRX_EXPORT int Nvme_StatusLun(CString* errorText, DWORD nsIndex, DWORD offset, DWORD length,
                              void* buffer, int slot) {
  return frame::StatusLun(errorText, nsIndex, offset, length, buffer, slot);
}

QRX_EXPORT int Nvme_WriteUncorrectable(CString* errorText, DWORD lba, WORD count, int slot) {
  return frame::WriteUncorrectable(errorText, lba, count, slot);
}

QRX_EXPORT int Nvme_GetMaxTxLen(CString* errorText, DWORD* maxTransferBytes, int slot) {
  return frame::GetMaxTxLen(errorText, maxTransferBytes, slot);
}

// name, path and text carry no length, so the caller's buffer must be large enough for what the
// matching frame query writes; errorText is a separate output from that buffer.
QRX_EXPORT int Nvme_GetDevName(CString* errorText, char* name, int slot) {
  return frame::GetDevName(errorText, name, slot);
}

QRX_EXPORT int Nvme_GetDevPath(CString* errorText, char* path, int slot) {
  return frame::GetDevPath(errorText, path, slot);
}

QRX_EXPORT int Nvme_GetDiskNum(CString* errorText, int* diskNumber, int slot) {
  return frame::GetDiskNum(errorText, diskNumber, slot);
}

QRX_EXPORT int Nvme_GetPath(CString* errorText, char* text, int slot) {
  return frame::GetPath(errorText, text, slot);
}

QRX_EXPORT int Nvme_GetPath2(CString* errorText, BYTE partitionIndex, int* driveIndex, int slot) {
  return frame::GetPath2(errorText, partitionIndex, driveIndex, slot);
}
