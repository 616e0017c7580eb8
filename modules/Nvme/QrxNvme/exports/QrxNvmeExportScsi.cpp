// The first family's exports of the SCSI operations on the disk and the NOR window.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Each export in this file forwards its arguments, in the same order, to the frame function named
// as the export minus its Nvme prefix. It adds only nullptr as the first argument and hands back
// that function's int result unchanged. Nothing is checked here: slot ranges, null buffers and
// lengths are left to the frame.
QRX_EXPORT int NvmeCapacity(ULONGLONG* capacityBytes, int slot) {
  return frame::Capacity(nullptr, capacityBytes, slot);
}

QRX_EXPORT int NvmeGetWriteCache(int* enabled, int slot) {
  return frame::GetWriteCache(nullptr, enabled, slot);
}

// The text buffer comes with no length, so the caller must size it for whatever frame::Inquiry
// writes for the chosen evpd and page code.
QRX_EXPORT int NvmeInquiry(int evpd, BYTE pageCode, char* text, int slot) {
  return frame::Inquiry(nullptr, evpd, pageCode, text, slot);
}

QRX_EXPORT int NvmeIoFlush(int slot) { return frame::IoFlush(nullptr, slot); }

QRX_EXPORT int NvmeLogSense(BYTE pageCode, BYTE subpageCode, char* text, int slot) {
  return frame::LogSense(nullptr, pageCode, subpageCode, text, slot);
}

QRX_EXPORT int NvmeModeSelect10(int slot) { return frame::ModeSelect10(nullptr, slot); }

QRX_EXPORT int NvmeModeSelect6(int slot) { return frame::ModeSelect6(nullptr, slot); }

// The dbd flag, pageControlAndCode and subpageCode pass through as given; this layer does not
// split pageControlAndCode into separate fields.
QRX_EXPORT int NvmeModeSense10(int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text,
                               int slot) {
  return frame::ModeSense10(nullptr, dbd, pageControlAndCode, subpageCode, text, slot);
}

QRX_EXPORT int NvmeModeSense6(int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text,
                              int slot) {
  return frame::ModeSense6(nullptr, dbd, pageControlAndCode, subpageCode, text, slot);
}

// count and byteLength travel separately and are not compared here, so a buffer sized to disagree
// with either is not caught at this layer.
QRX_EXPORT int NvmeRead10(DWORD lba, DWORD count, DWORD byteLength, void* buffer, int slot) {
  return frame::Read10(nullptr, lba, count, byteLength, buffer, slot);
}

// The block address arrives as two DWORD halves, lbaLow and lbaHigh, and is not joined here; the
// frame receives both halves as given, along with fua and unused.
QRX_EXPORT int NvmeRead16(DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
                          void* buffer, int slot) {
  return frame::Read16(nullptr, lbaLow, lbaHigh, count, fua, unused, buffer, slot);
}

QRX_EXPORT int NvmeReadCapacity10(char* text, int slot) {
  return frame::ReadCapacity10(nullptr, text, slot);
}

QRX_EXPORT int NvmeReadCapacity16(char* text, int slot) {
  return frame::ReadCapacity16(nullptr, text, slot);
}

// address, count and unused pass through untouched; the NOR read has the same parameter shape as
// NvmeWriteNor below.
QRX_EXPORT int NvmeReadNor(DWORD address, DWORD count, DWORD unused, void* buffer, int slot) {
  return frame::ReadNor(nullptr, address, count, unused, buffer, slot);
}

QRX_EXPORT int NvmeReady(int slot) { return frame::Ready(nullptr, slot); }

QRX_EXPORT int NvmeReportLuns(BYTE* lunCount, int slot) {
  return frame::ReportLuns(nullptr, lunCount, slot);
}

QRX_EXPORT int NvmeReset(int slot) { return frame::Reset(nullptr, slot); }

QRX_EXPORT int NvmeSetWriteCache(int enable, int slot) {
  return frame::SetWriteCache(nullptr, enable, slot);
}

QRX_EXPORT int NvmeStartStopUnit(BYTE powerCondition, BYTE powerConditionModifier, int start,
                                 int slot) {
  return frame::StartStopUnit(nullptr, powerCondition, powerConditionModifier, start, slot);
}

QRX_EXPORT int NvmeSychronizeCache10(int slot) { return frame::SychronizeCache10(nullptr, slot); }

QRX_EXPORT int NvmeTestUnitReady(int slot) { return frame::TestUnitReady(nullptr, slot); }

// Uses the same split address as NvmeRead16; no buffer is involved, only the range and count.
QRX_EXPORT int NvmeUnmap(DWORD lbaLow, DWORD lbaHigh, DWORD count, int slot) {
  return frame::Unmap(nullptr, lbaLow, lbaHigh, count, slot);
}

QRX_EXPORT int NvmeWrite10(DWORD lba, DWORD count, DWORD byteLength, const void* buffer, int slot) {
  return frame::Write10(nullptr, lba, count, byteLength, buffer, slot);
}

QRX_EXPORT int NvmeWrite16(DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD unused,
                           const void* buffer, int slot) {
  return frame::Write16(nullptr, lbaLow, lbaHigh, count, fua, unused, buffer, slot);
}

QRX_EXPORT int NvmeWriteBuffer(BYTE mode, DWORD bufferOffset, DWORD length, const void* data,
                               int slot) {
  return frame::WriteBuffer(nullptr, mode, bufferOffset, length, data, slot);
}

QRX_EXPORT int NvmeWriteNor(DWORD address, DWORD count, DWORD unused, const void* buffer,
                            int slot) {
  return frame::WriteNor(nullptr, address, count, unused, buffer, slot);
}
