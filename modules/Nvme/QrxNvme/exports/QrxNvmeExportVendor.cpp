// The first family's exports of the the maker's vendor commands.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Every export here forwards to the frame function named as the export minus its Nvme prefix, with
// nullptr in front of the unchanged arguments, and returns that result; the single-letter and
// unused parameters are handed over as they stand.
QRX_EXPORT int NvmeCleanSmart(int slot) { return frame::CleanSmart(nullptr, slot); }

// No buffer is taken, only a, b and length; the read and the write share this shape.
QRX_EXPORT int NvmeEmmcRead(DWORD a, DWORD b, DWORD length, int slot) {
  return frame::EmmcRead(nullptr, a, b, length, slot);
}

QRX_EXPORT int NvmeEmmcWrite(DWORD a, DWORD b, DWORD length, int slot) {
  return frame::EmmcWrite(nullptr, a, b, length, slot);
}

// device, extra and reg pass unchanged; the WORD reg and DWORD length keep their widths all the
// way to the frame.
QRX_EXPORT int NvmeEneRead(BYTE device, BYTE extra, WORD reg, DWORD length, void* buffer,
                           int slot) {
  return frame::EneRead(nullptr, device, extra, reg, length, buffer, slot);
}

QRX_EXPORT int NvmeEneWrite(BYTE device, BYTE extra, WORD reg, DWORD length, const void* buffer,
                            int slot) {
  return frame::EneWrite(nullptr, device, extra, reg, length, buffer, slot);
}

QRX_EXPORT int NvmeEraseNor(BYTE param, int slot) { return frame::EraseNor(nullptr, param, slot); }

QRX_EXPORT int NvmeEraseNorSector(DWORD sector, int slot) {
  return frame::EraseNorSector(nullptr, sector, slot);
}

QRX_EXPORT int NvmeFunctionTest(int slot) { return frame::FunctionTest(nullptr, slot); }

// channel, ce and die are passed as given; sectorCount and byteLength are both forwarded and never
// checked against each other or against buffer here.
QRX_EXPORT int NvmeGetBsInfo(BYTE channel, BYTE ce, BYTE die, DWORD sectorCount, DWORD byteLength,
                             BYTE extra, void* buffer, int slot) {
  return frame::GetBsInfo(nullptr, channel, ce, die, sectorCount, byteLength, extra, buffer, slot);
}

QRX_EXPORT int NvmeGetFwMode(char* text, int slot) { return frame::GetFwMode(nullptr, text, slot); }

// Same parameter list as NvmeGetBsInfo, sent to a different frame function.
QRX_EXPORT int NvmeGetOriginalRdt(BYTE channel, BYTE ce, BYTE die, DWORD sectorCount,
                                  DWORD byteLength, BYTE extra, void* buffer, int slot) {
  return frame::GetOriginalRdt(nullptr, channel, ce, die, sectorCount, byteLength, extra, buffer,
                               slot);
}

// out is untyped and has no length; its needed size is whatever frame::GetPba writes, so the
// caller must know it.
QRX_EXPORT int NvmeGetPba(DWORD value, void* out, int slot) {
  return frame::GetPba(nullptr, value, out, slot);
}

QRX_EXPORT int NvmeI2CRead(DWORD address, DWORD length, void* buffer, int slot) {
  return frame::I2CRead(nullptr, address, length, buffer, slot);
}

QRX_EXPORT int NvmeI2CWrite(DWORD address, DWORD length, const void* buffer, int slot) {
  return frame::I2CWrite(nullptr, address, length, buffer, slot);
}

QRX_EXPORT int NvmeLockNor(BYTE param, int slot) { return frame::LockNor(nullptr, param, slot); }

// cdw12 and cdw14 go through as raw DWORDs together with param; no other command dwords are taken
// by this export.
QRX_EXPORT int NvmeManualDlSpi(DWORD cdw12, DWORD cdw14, DWORD param, int slot) {
  return frame::ManualDlSpi(nullptr, cdw12, cdw14, param, slot);
}

QRX_EXPORT int NvmeMdioRead(BYTE flag, BYTE page, BYTE addr, DWORD count, void* buffer, int slot) {
  return frame::MdioRead(nullptr, flag, page, addr, count, buffer, slot);
}

QRX_EXPORT int NvmeMdioWrite(BYTE flag, BYTE page, BYTE addr, DWORD count, const void* buffer,
                             int slot) {
  return frame::MdioWrite(nullptr, flag, page, addr, count, buffer, slot);
}

// The Qnm address is a WORD, narrower than the DWORD addresses of the I2C and register calls.
QRX_EXPORT int NvmeQnmRead(WORD address, DWORD length, void* buffer, int slot) {
  return frame::QnmRead(nullptr, address, length, buffer, slot);
}

QRX_EXPORT int NvmeQnmReset(int slot) { return frame::QnmReset(nullptr, slot); }

QRX_EXPORT int NvmeQnmWrite(WORD address, DWORD length, const void* buffer, int slot) {
  return frame::QnmWrite(nullptr, address, length, buffer, slot);
}

QRX_EXPORT int NvmeReadBlk(DWORD address, DWORD count, DWORD byteLength, void* buffer, int slot) {
  return frame::ReadBlk(nullptr, address, count, byteLength, buffer, slot);
}

QRX_EXPORT int NvmeReadBranch(DWORD length, void* buffer, int slot) {
  return frame::ReadBranch(nullptr, length, buffer, slot);
}

// start is a whole ULONGLONG, unlike the split lbaLow and lbaHigh of the SCSI 16-byte commands.
QRX_EXPORT int NvmeReadL2pBitMap(ULONGLONG start, DWORD nlb, DWORD length, void* buffer, int slot) {
  return frame::ReadL2pBitMap(nullptr, start, nlb, length, buffer, slot);
}

// Takes the block address as one ULONGLONG; count and byteLength are not compared here.
QRX_EXPORT int NvmeReadLba(ULONGLONG lba, DWORD count, DWORD byteLength, void* buffer, int slot) {
  return frame::ReadLba(nullptr, lba, count, byteLength, buffer, slot);
}

QRX_EXPORT int NvmeReadReg(DWORD address, DWORD length, void* buffer, int slot) {
  return frame::ReadReg(nullptr, address, length, buffer, slot);
}

QRX_EXPORT int NvmeReboot(BYTE param, int slot) { return frame::Reboot(nullptr, param, slot); }

QRX_EXPORT int NvmeSES0(int slot) { return frame::SES0(nullptr, slot); }

QRX_EXPORT int NvmeSES1(int slot) { return frame::SES1(nullptr, slot); }

// p0 and p1 are passed through as bytes without interpretation.
QRX_EXPORT int NvmeSelfTest(BYTE p0, BYTE p1, int slot) {
  return frame::SelfTest(nullptr, p0, p1, slot);
}

QRX_EXPORT int NvmeSetFwMode(BYTE mode, int slot) { return frame::SetFwMode(nullptr, mode, slot); }

// NvmeSetSblkItem and NvmeSetSblkOffsetItem share one signature and differ only in the frame
// function called.
QRX_EXPORT int NvmeSetSblkItem(DWORD item, DWORD length, const void* buffer, int slot) {
  return frame::SetSblkItem(nullptr, item, length, buffer, slot);
}

QRX_EXPORT int NvmeSetSblkOffsetItem(DWORD item, DWORD length, const void* buffer, int slot) {
  return frame::SetSblkOffsetItem(nullptr, item, length, buffer, slot);
}

QRX_EXPORT int NvmeSmartLog(DWORD length, void* buffer, int slot) {
  return frame::SmartLog(nullptr, length, buffer, slot);
}

QRX_EXPORT int NvmeSystemPrint(int slot) { return frame::SystemPrint(nullptr, slot); }

QRX_EXPORT int NvmeWPDisable(int slot) { return frame::WPDisable(nullptr, slot); }

QRX_EXPORT int NvmeWPEnable(int slot) { return frame::WPEnable(nullptr, slot); }

// text has no length parameter, so the caller must size it for the frame's output.
QRX_EXPORT int NvmeWPStatus(char* text, int slot) { return frame::WPStatus(nullptr, text, slot); }

// Counterpart of NvmeReadBlk with a const buffer; count and byteLength again reach the frame
// unchecked.
QRX_EXPORT int NvmeWriteBlk(DWORD address, DWORD count, DWORD byteLength, const void* buffer,
                            int slot) {
  return frame::WriteBlk(nullptr, address, count, byteLength, buffer, slot);
}

QRX_EXPORT int NvmeWriteReg(DWORD address, DWORD length, const void* buffer, int slot) {
  return frame::WriteReg(nullptr, address, length, buffer, slot);
}
