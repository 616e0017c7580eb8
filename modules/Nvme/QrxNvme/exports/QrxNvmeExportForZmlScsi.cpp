// The second family's exports of the SCSI operations on the disk and the NOR window.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Each export in this file hands its arguments, unchanged and in the same order, to the frame
// function of the same name without the Nvme_ prefix and returns that function's int. errorText is
// passed through as the caller gave it, where the first family's exports pass nullptr in that
// place.
QRX_EXPORT int Nvme_Capacity(CString* errorText, ULONGLONG* capacityBytes, int slot) {
  return frame::Capacity(errorText, capacityBytes, slot);
}

// evpd, pageCode and the text pointer go on as given; this export checks neither that text is
// non-null nor how large it is.
QRX_EXPORT int Nvme_Inquiry(CString* errorText, int evpd, BYTE pageCode, char* text, int slot) {
  return frame::Inquiry(errorText, evpd, pageCode, text, slot);
}

QRX_EXPORT int Nvme_IoFlush(CString* errorText, int slot) {
  return frame::IoFlush(errorText, slot);
}

// The page and subpage codes stay separate BYTE arguments, and text is forwarded without a length,
// so how much it must hold is not decided here.
QRX_EXPORT int Nvme_LogSense(CString* errorText, BYTE pageCode, BYTE subpageCode, char* text,
                             int slot) {
  return frame::LogSense(errorText, pageCode, subpageCode, text, slot);
}

// Neither mode-select export takes page data or a buffer; only errorText and slot reach frame.
QRX_EXPORT int Nvme_ModeSelect10(CString* errorText, int slot) {
  return frame::ModeSelect10(errorText, slot);
}

QRX_EXPORT int Nvme_ModeSelect6(CString* errorText, int slot) {
  return frame::ModeSelect6(errorText, slot);
}

// pageControlAndCode is forwarded as one whole BYTE; this export does not split the page control
// from the page code.
QRX_EXPORT int Nvme_ModeSense10(CString* errorText, int dbd, BYTE pageControlAndCode,
                                BYTE subpageCode, char* text, int slot) {
  return frame::ModeSense10(errorText, dbd, pageControlAndCode, subpageCode, text, slot);
}

QRX_EXPORT int Nvme_ModeSense6(CString* errorText, int dbd, BYTE pageControlAndCode,
                               BYTE subpageCode, char* text, int slot) {
  return frame::ModeSense6(errorText, dbd, pageControlAndCode, subpageCode, text, slot);
}

// lba, count and byteLength are three independent DWORDs. Nothing here relates count to byteLength
// or checks buffer against either.
QRX_EXPORT int Nvme_Read10(CString* errorText, DWORD lba, DWORD count, DWORD byteLength,
                           void* buffer, int slot) {
  return frame::Read10(errorText, lba, count, byteLength, buffer, slot);
}

// The LBA arrives as two 32-bit halves, lbaLow and lbaHigh, and is forwarded still split. The
// argument named unused is passed on too, so frame::Read16 receives every argument the caller
// supplied.
QRX_EXPORT int Nvme_Read16(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua,
                           DWORD unused, void* buffer, int slot) {
  return frame::Read16(errorText, lbaLow, lbaHigh, count, fua, unused, buffer, slot);
}

QRX_EXPORT int Nvme_ReadCapacity10(CString* errorText, char* text, int slot) {
  return frame::ReadCapacity10(errorText, text, slot);
}

QRX_EXPORT int Nvme_ReadCapacity16(CString* errorText, char* text, int slot) {
  return frame::ReadCapacity16(errorText, text, slot);
}

// Same shape as Read10, with address in place of lba and an argument named unused forwarded as
// given.
QRX_EXPORT int Nvme_ReadNor(CString* errorText, DWORD address, DWORD count, DWORD unused,
                            void* buffer, int slot) {
  return frame::ReadNor(errorText, address, count, unused, buffer, slot);
}

QRX_EXPORT int Nvme_Ready(CString* errorText, int slot) { return frame::Ready(errorText, slot); }

QRX_EXPORT int Nvme_ReportLuns(CString* errorText, BYTE* lunCount, int slot) {
  return frame::ReportLuns(errorText, lunCount, slot);
}

QRX_EXPORT int Nvme_Reset(CString* errorText, int slot) { return frame::Reset(errorText, slot); }

QRX_EXPORT int Nvme_SetWriteCache(CString* errorText, int enable, int slot) {
  return frame::SetWriteCache(errorText, enable, slot);
}

QRX_EXPORT int Nvme_StartStopUnit(CString* errorText, BYTE powerCondition,
                                  BYTE powerConditionModifier, int start, int slot) {
  return frame::StartStopUnit(errorText, powerCondition, powerConditionModifier, start, slot);
}

QRX_EXPORT int Nvme_SychronizeCache10(CString* errorText, int slot) {
  return frame::SychronizeCache10(errorText, slot);
}

QRX_EXPORT int Nvme_TestUnitReady(CString* errorText, int slot) {
  return frame::TestUnitReady(errorText, slot);
}

// Takes the LBA split into low and high DWORDs like Read16, but has no buffer.
QRX_EXPORT int Nvme_Unmap(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, int slot) {
  return frame::Unmap(errorText, lbaLow, lbaHigh, count, slot);
}

// Mirrors Read10 argument for argument, except that the buffer is const.
QRX_EXPORT int Nvme_Write10(CString* errorText, DWORD lba, DWORD count, DWORD byteLength,
                            const void* buffer, int slot) {
  return frame::Write10(errorText, lba, count, byteLength, buffer, slot);
}

QRX_EXPORT int Nvme_Write16(CString* errorText, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua,
                            DWORD unused, const void* buffer, int slot) {
  return frame::Write16(errorText, lbaLow, lbaHigh, count, fua, unused, buffer, slot);
}

// mode, bufferOffset, length and data are forwarded in that order; data is const and its size is
// not checked against length here.
QRX_EXPORT int Nvme_WriteBuffer(CString* errorText, BYTE mode, DWORD bufferOffset, DWORD length,
                                const void* data, int slot) {
  return frame::WriteBuffer(errorText, mode, bufferOffset, length, data, slot);
}

QRX_EXPORT int Nvme_WriteNor(CString* errorText, DWORD address, DWORD count, DWORD unused,
                             const void* buffer, int slot) {
  return frame::WriteNor(errorText, address, count, unused, buffer, slot);
}
