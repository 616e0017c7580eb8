// Frames of the SCSI operations on the disk, the write cache and the NOR
// window. Most of them need the disk open; the SCSI commands among them
// refuse with the disk's own text.
#include "exports/ExportFrame.h"
#include "exports/Frames.h"

namespace frame {

// Capacity goes through OnDiskDevice like the SCSI frames below. It passes kOpenRefusal rather
// than kDiskOpenRefusal as the refusal text and kFailure as the failure text, and capacityBytes
// goes on to NvmeSSD::Capacity unchanged.
int Capacity(CString* errorText, ULONGLONG* capacityBytes, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kFailure, slot, &NvmeSSD::Capacity, capacityBytes);
}

// GetWriteCache goes through OnOpenDevice and passes no texts of its own. Only the slot's open
// device is required, as with Reset and SetWriteCache below.
int GetWriteCache(CString* errorText, int* enabled, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::GetWriteCache, enabled);
}

// Inquiry, LogSense, ModeSense10 and ModeSense6 pair kDiskOpenRefusal with kPageFailure. These are
// the frames that fill `text` with a page.
int Inquiry(CString* errorText, int evpd, BYTE pageCode, char* text, int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kPageFailure, slot, &NvmeSSD::Inquiry, evpd,
                      pageCode, text);
}

int IoFlush(CString* errorText, int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kFailure, slot, &NvmeSSD::IoFlush);
}

int LogSense(CString* errorText, BYTE pageCode, BYTE subpageCode, char* text, int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kPageFailure, slot, &NvmeSSD::LogSense, pageCode,
                      subpageCode, text);
}

int ModeSelect10(CString* errorText, int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kFailure, slot, &NvmeSSD::ModeSelect10);
}

int ModeSelect6(CString* errorText, int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kFailure, slot, &NvmeSSD::ModeSelect6);
}

int ModeSense10(CString* errorText, int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text,
                int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kPageFailure, slot, &NvmeSSD::ModeSense10, dbd,
                      pageControlAndCode, subpageCode, text);
}

int ModeSense6(CString* errorText, int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text,
               int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kPageFailure, slot, &NvmeSSD::ModeSense6, dbd,
                      pageControlAndCode, subpageCode, text);
}

// The checks short-circuit in order. With the disk closed, only the open refusal is reported. A
// count of 0 is refused with kSectorCountRefusal before Read10 reaches the device. byteLength and
// the buffer are not checked here.
int Read10(CString* errorText, DWORD lba, DWORD count, DWORD byteLength, void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.DiskOpen(slot, kDiskOpenRefusal);
  if (device == nullptr || !frame.Check(count != 0, kSectorCountRefusal)) return 0;
  return frame.Result(device->Read10(lba, count, byteLength, buffer));
}

// Read16 runs the same two checks as Read10. lbaLow, lbaHigh, fua and unused pass through
// unchanged; only count is tested.
int Read16(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
           void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.DiskOpen(slot, kDiskOpenRefusal);
  if (device == nullptr || !frame.Check(count != 0, kSectorCountRefusal)) return 0;
  return frame.Result(device->Read16(lbaLow, lbaHigh, count, fua, unused, buffer));
}

// ReadCapacity10 reports kFailure on failure, while ReadCapacity16 reports kPageFailure, though
// both write into `text`. Both pass kOpenRefusal rather than kDiskOpenRefusal.
int ReadCapacity10(CString* errorText, char* text, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kFailure, slot, &NvmeSSD::ReadCapacity10, text);
}

int ReadCapacity16(CString* errorText, char* text, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kPageFailure, slot, &NvmeSSD::ReadCapacity16, text);
}

int ReadNor(CString* errorText, DWORD address, DWORD count, DWORD unused, void* buffer, int slot) {
  // No open check and no text of its own: the operation answers for itself.
  NvmeSSD* device = ExportFrame(errorText).Slot(slot);
  return device != nullptr ? device->ReadNor(address, count, unused, buffer) : 0;
}

int Ready(CString* errorText, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kFailure, slot, &NvmeSSD::Ready);
}

int ReportLuns(CString* errorText, BYTE* lunCount, int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kFailure, slot, &NvmeSSD::ReportLuns, lunCount);
}

int Reset(CString* errorText, int slot) { return OnOpenDevice(errorText, slot, &NvmeSSD::Reset); }

// SetWriteCache needs only the open slot (frame.Open, not DiskOpen). On failure it goes through
// ResultWithLastError, whose format text carries a %u placeholder labelled as the last error.
int SetWriteCache(CString* errorText, int enable, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr) return 0;
  return frame.ResultWithLastError(device->SetWriteCache(enable),
                                   L"Set write cache fail, getlasterror: %u");
}

// The power condition, modifier and start flag pass through unchanged; the frame checks none of
// them.
int StartStopUnit(CString* errorText, BYTE powerCondition, BYTE powerConditionModifier, int start,
                  int slot) {
  return OnDiskDevice(errorText, kDiskOpenRefusal, kFailure, slot, &NvmeSSD::StartStopUnit,
                      powerCondition, powerConditionModifier, start);
}

int SychronizeCache10(CString* errorText, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kFailure, slot, &NvmeSSD::SychronizeCache10);
}

int TestUnitReady(CString* errorText, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kFailure, slot, &NvmeSSD::TestUnitReady);
}

int Unmap(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kFailure, slot, &NvmeSSD::Unmap, lbaLow, lbaHigh,
                      count);
}

// Write10 and Write16 keep the order of the reads: disk open first, then count 0 refused with
// kSectorCountRefusal, and only then the device call.
int Write10(CString* errorText, DWORD lba, DWORD count, DWORD byteLength, const void* buffer,
            int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.DiskOpen(slot, kDiskOpenRefusal);
  if (device == nullptr || !frame.Check(count != 0, kSectorCountRefusal)) return 0;
  return frame.Result(device->Write10(lba, count, byteLength, buffer));
}

int Write16(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
            const void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.DiskOpen(slot, kDiskOpenRefusal);
  if (device == nullptr || !frame.Check(count != 0, kSectorCountRefusal)) return 0;
  return frame.Result(device->Write16(lbaLow, lbaHigh, count, fua, unused, buffer));
}

int WriteBuffer(CString* errorText, BYTE mode, DWORD bufferOffset, DWORD length, const void* data,
                int slot) {
  return OnDiskDevice(errorText, kOpenRefusal, kFailure, slot, &NvmeSSD::WriteBuffer, mode,
                      bufferOffset, length, data);
}

int WriteNor(CString* errorText, DWORD address, DWORD count, DWORD unused, const void* buffer,
             int slot) {
  // ExportFrame here is a temporary that is destroyed at the end of this statement, so it takes
  // part only in the slot lookup. A slot outside the table gives 0 without calling WriteNor.
  NvmeSSD* device = ExportFrame(errorText).Slot(slot);
  return device != nullptr ? device->WriteNor(address, count, unused, buffer) : 0;
}

}  // namespace frame
