// Frames of the standard NVMe operations and of the slot's queries.
#include "discovery/DiskOperation.h"
#include "exports/ExportFrame.h"
#include "exports/Frames.h"

namespace frame {

int AddDsmRange(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD length, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  // A failed open short-circuits the test, so its refusal stands and the length check never runs;
  // the export then answers 0 without calling the device.
  if (device == nullptr || !frame.Check(length != 0, kSectorCountRefusal)) return 0;
  // The object refuses a range only when it holds all it can take.
  return frame.Result(device->AddDsmRange(lbaLow, lbaHigh, length),
                      L"Dsm range count must < 256 for dsm operation, fail");
}

int Compare(CString* errorText, DWORD lba, WORD count, BYTE fua, const char* path, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(count != 0, kSectorCountRefusal)) return 0;
  return frame.Result(device->Compare(lba, count, fua, path));
}

int DataSetManagement(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD length, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(length != 0, kSectorCountRefusal)) return 0;
  return frame.Result(device->DataSetManagement(lbaLow, lbaHigh, length));
}

// OnOpenDevice folds the open, the member call and the result into one step, so frames built on it
// add no argument checks of their own.
int DoDsm(CString* errorText, int slot) { return OnOpenDevice(errorText, slot, &NvmeSSD::DoDsm); }

int Format(CString* errorText, int slot) { return OnOpenDevice(errorText, slot, &NvmeSSD::Format); }

int FwActivate(CString* errorText, BYTE firmwareSlot, BYTE action, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  // Checks run in order and stop at the first failure: firmwareSlot 8 with action 2 is refused on
  // the slot alone, and firmwareSlot 3 with action 4 on the action.
  if (device == nullptr ||
      !frame.Check(firmwareSlot <= 7, L"Invalid parameter(slotNumber), please retry, fail!") ||
      !frame.Check(action <= 3, L"Invalid parameter(action), please retry, fail!"))
    return 0;
  return frame.Result(device->FwActivate(firmwareSlot, action));
}

int FwDownload(CString* errorText, DWORD offset, DWORD length, const char* path, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::FwDownload, offset, length, path);
}

int FwDownload2(CString* errorText, DWORD offset, DWORD length, const void* image, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::FwDownload2, offset, length, image);
}

int FwInfo(CString* errorText, int slot) { return OnOpenDevice(errorText, slot, &NvmeSSD::FwInfo); }

int GetFeature(CString* errorText, BYTE featureId, DWORD length, void* data, DWORD* dw0, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::GetFeature, featureId, length, data, dw0);
}

int GetLog(CString* errorText, DWORD logId, DWORD length, void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::GetLog, logId, length, buffer);
}

int Sanitize(CString* errorText, DWORD /*unused*/, BYTE action, BYTE allowUnrestrictedExit,
             BYTE noDeallocate, int slot) {
  // The leading DWORD is dropped here; only action and the two flags reach NvmeSSD::Sanitize.
  return OnOpenDevice(errorText, slot, &NvmeSSD::Sanitize, action, allowUnrestrictedExit,
                      noDeallocate);
}

int SetFeature(CString* errorText, BYTE featureId, DWORD value, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::SetFeature, featureId, value);
}

int StandardSelfTest(CString* errorText, BYTE code, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::StandardSelfTest, code);
}

int Status(CString* errorText, DWORD offset, DWORD length, void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  // Status and StatusLun refuse with kLengthRefusal, not the kSectorCountRefusal used by the LBA
  // frames.
  if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
  return frame.Result(device->Status(offset, length, buffer));
}

int StatusLun(CString* errorText, DWORD nsIndex, DWORD offset, DWORD length, void* buffer,
              int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
  return frame.Result(device->StatusLun(nsIndex, offset, length, buffer));
}

int WriteUncorrectable(CString* errorText, DWORD lba, WORD count, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(count != 0, kSectorCountRefusal)) return 0;
  return frame.Result(device->WriteUncorrectable(lba, count));
}

int GetMaxTxLen(CString* errorText, DWORD* maxTransferBytes, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr) return 0;
  // ResultWithLastError gets a format with one %u, so the failure text can carry the last error
  // code.
  return frame.ResultWithLastError(device->GetMaxTxLen(maxTransferBytes),
                                   L"Get max tx len fail, getlasterror: %u");
}

int GetDevName(CString* errorText, char* name, int slot) {
  // OnDiskDevice takes the refusal for a failed open and the text for a failed call separately, so
  // an unopened slot and a failed query read differently.
  return OnDiskDevice(errorText, kOpenRefusal, L"Get device name fail......", slot,
                      &NvmeSSD::GetDevName, name);
}

int GetDevPath(CString* errorText, char* path, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, L"Get device path fail......", slot,
                      &NvmeSSD::GetDevPath, path);
}

int GetDiskNum(CString* errorText, int* diskNumber, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, L"Can't get the nvme disk number, fail!", slot,
                      &NvmeSSD::GetDiskNum, diskNumber);
}

int GetPath(CString* errorText, char* text, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kFailure, slot, &NvmeSSD::GetPath, text);
}

int GetPath2(CString* errorText, BYTE partitionIndex, int* driveIndex, int slot) {
  ExportFrame frame(errorText);
  // DiskOpen is used here and in Identify, while the DSM, firmware and status frames use Open.
  NvmeSSD* device = frame.DiskOpen(slot);
  if (device == nullptr) return 0;
  // A disk whose number cannot be read has no partitions to answer for
  // (rather than answering for disk 0).
  int diskNumber = 0;
  // A nonzero answer from GetDiskNum means the number was read; on zero the lookup below is never
  // tried.
  if (!frame.Check(device->GetDiskNum(&diskNumber) != 0, L"Can not find the nvme disk, fail!"))
    return 0;
  int found = 0;
  // The 0-based partitionIndex is shifted by 1 and cast back to BYTE: index 0 asks for partition
  // 1, index 2 for partition 3, and 255 wraps to 0.
  if (!frame.Check(DiskOperation::GetPartitionDriveLetter(
                       diskNumber, static_cast<BYTE>(partitionIndex + 1), found),
                   L"The partition specified does not have a drive letter, fail!"))
    return 0;
  // Skipped for a null pointer, so a caller may only test whether a drive letter exists.
  if (driveIndex != nullptr) *driveIndex = found;
  // The success text is set here because this path never passes through Result.
  frame.Assign(kSuccess);
  return 1;
}

int Identify(CString* errorText, void* buffer, DWORD length, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.DiskOpen(slot);
  // buffer is checked but length is not, so a zero length still goes to the device.
  if (device == nullptr || !frame.Check(buffer != nullptr, kFailure)) return 0;
  return frame.Result(device->Identify(buffer, length));
}

}  // namespace frame
