// The second family's exports of the the maker's vendor commands.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Each vendor export forwards its arguments unchanged to the frame function of the same name
// without the Nvme_ prefix and returns its int. errorText is passed through as given.
QRX_EXPORT int Nvme_CleanSmart(CString* errorText, int slot) {
  return frame::CleanSmart(errorText, slot);
}

// EmmcRead and EmmcWrite share one signature that has no buffer pointer, so no data buffer crosses
// either export; a and b are forwarded as they stand.
QRX_EXPORT int Nvme_EmmcRead(CString* errorText, DWORD a, DWORD b, DWORD length, int slot) {
  return frame::EmmcRead(errorText, a, b, length, slot);
}

QRX_EXPORT int Nvme_EmmcWrite(CString* errorText, DWORD a, DWORD b, DWORD length, int slot) {
  return frame::EmmcWrite(errorText, a, b, length, slot);
}

// device, extra, reg, length and buffer go on in that order; EneWrite has the same list with a
// const buffer.
QRX_EXPORT int Nvme_EneRead(CString* errorText, BYTE device, BYTE extra, WORD reg, DWORD length,
                            void* buffer, int slot) {
  return frame::EneRead(errorText, device, extra, reg, length, buffer, slot);
}

QRX_EXPORT int Nvme_EneWrite(CString* errorText, BYTE device, BYTE extra, WORD reg, DWORD length,
                             const void* buffer, int slot) {
  return frame::EneWrite(errorText, device, extra, reg, length, buffer, slot);
}

// EraseNor takes a single BYTE param, while EraseNorSector takes a DWORD sector.
QRX_EXPORT int Nvme_EraseNor(CString* errorText, BYTE param, int slot) {
  return frame::EraseNor(errorText, param, slot);
}

QRX_EXPORT int Nvme_EraseNorSector(CString* errorText, DWORD sector, int slot) {
  return frame::EraseNorSector(errorText, sector, slot);
}

QRX_EXPORT int Nvme_FunctionTest(CString* errorText, int slot) {
  return frame::FunctionTest(errorText, slot);
}

// GetBsInfo and GetOriginalRdt share one parameter list (channel, ce, die, sectorCount,
// byteLength, extra, buffer) and differ only in the frame function they call.
QRX_EXPORT int Nvme_GetBsInfo(CString* errorText, BYTE channel, BYTE ce, BYTE die,
                              DWORD sectorCount, DWORD byteLength, BYTE extra, void* buffer,
                              int slot) {
  return frame::GetBsInfo(errorText, channel, ce, die, sectorCount, byteLength, extra, buffer,
                          slot);
}

// id is a BYTE; count and byteLength are separate DWORDs, and neither is checked against buffer
// here.
QRX_EXPORT int Nvme_GetConfig(CString* errorText, BYTE id, DWORD count, DWORD byteLength,
                              void* buffer, int slot) {
  return frame::GetConfig(errorText, id, count, byteLength, buffer, slot);
}

QRX_EXPORT int Nvme_GetFwMode(CString* errorText, char* text, int slot) {
  return frame::GetFwMode(errorText, text, slot);
}

QRX_EXPORT int Nvme_GetOriginalRdt(CString* errorText, BYTE channel, BYTE ce, BYTE die,
                                   DWORD sectorCount, DWORD byteLength, BYTE extra, void* buffer,
                                   int slot) {
  return frame::GetOriginalRdt(errorText, channel, ce, die, sectorCount, byteLength, extra, buffer,
                               slot);
}

// out is an untyped pointer, and its size is not passed on.
QRX_EXPORT int Nvme_GetPba(CString* errorText, DWORD value, void* out, int slot) {
  return frame::GetPba(errorText, value, out, slot);
}

// I2CRead and I2CWrite take a DWORD address, whereas the Qnm exports take only a WORD address.
QRX_EXPORT int Nvme_I2CRead(CString* errorText, DWORD address, DWORD length, void* buffer,
                            int slot) {
  return frame::I2CRead(errorText, address, length, buffer, slot);
}

QRX_EXPORT int Nvme_I2CWrite(CString* errorText, DWORD address, DWORD length, const void* buffer,
                             int slot) {
  return frame::I2CWrite(errorText, address, length, buffer, slot);
}

QRX_EXPORT int Nvme_LockNor(CString* errorText, BYTE param, int slot) {
  return frame::LockNor(errorText, param, slot);
}

// cdw12, cdw14 and param are forwarded by position as plain DWORDs.
QRX_EXPORT int Nvme_ManualDlSpi(CString* errorText, DWORD cdw12, DWORD cdw14, DWORD param,
                                int slot) {
  return frame::ManualDlSpi(errorText, cdw12, cdw14, param, slot);
}

// MdioRead and MdioWrite share flag, page and addr as BYTEs, then a DWORD count; the write's
// buffer is const.
QRX_EXPORT int Nvme_MdioRead(CString* errorText, BYTE flag, BYTE page, BYTE addr, DWORD count,
                             void* buffer, int slot) {
  return frame::MdioRead(errorText, flag, page, addr, count, buffer, slot);
}

QRX_EXPORT int Nvme_MdioWrite(CString* errorText, BYTE flag, BYTE page, BYTE addr, DWORD count,
                              const void* buffer, int slot) {
  return frame::MdioWrite(errorText, flag, page, addr, count, buffer, slot);
}

// The address is a WORD here, so callers cannot pass an address above 0xFFFF through this export.
QRX_EXPORT int Nvme_QnmRead(CString* errorText, WORD address, DWORD length, void* buffer,
                            int slot) {
  return frame::QnmRead(errorText, address, length, buffer, slot);
}

QRX_EXPORT int Nvme_QnmReset(CString* errorText, int slot) {
  return frame::QnmReset(errorText, slot);
}

QRX_EXPORT int Nvme_QnmWrite(CString* errorText, WORD address, DWORD length, const void* buffer,
                             int slot) {
  return frame::QnmWrite(errorText, address, length, buffer, slot);
}

// ReadBlk and WriteBlk take the same address, count and byteLength list as Read10 and Write10.
QRX_EXPORT int Nvme_ReadBlk(CString* errorText, DWORD address, DWORD count, DWORD byteLength,
                            void* buffer, int slot) {
  return frame::ReadBlk(errorText, address, count, byteLength, buffer, slot);
}

QRX_EXPORT int Nvme_ReadBranch(CString* errorText, DWORD length, void* buffer, int slot) {
  return frame::ReadBranch(errorText, length, buffer, slot);
}

// The start arrives as one 64-bit ULONGLONG, unlike the SCSI Read16, which splits its LBA into two
// DWORDs.
QRX_EXPORT int Nvme_ReadL2pBitMap(CString* errorText, ULONGLONG start, DWORD nlb, DWORD length,
                                  void* buffer, int slot) {
  return frame::ReadL2pBitMap(errorText, start, nlb, length, buffer, slot);
}

// Also takes a whole 64-bit lba, with count and byteLength as separate DWORDs.
QRX_EXPORT int Nvme_ReadLba(CString* errorText, ULONGLONG lba, DWORD count, DWORD byteLength,
                            void* buffer, int slot) {
  return frame::ReadLba(errorText, lba, count, byteLength, buffer, slot);
}

QRX_EXPORT int Nvme_ReadReg(CString* errorText, DWORD address, DWORD length, void* buffer,
                            int slot) {
  return frame::ReadReg(errorText, address, length, buffer, slot);
}

QRX_EXPORT int Nvme_Reboot(CString* errorText, BYTE param, int slot) {
  return frame::Reboot(errorText, param, slot);
}

// SES0 and SES1 take nothing but errorText and slot.
QRX_EXPORT int Nvme_SES0(CString* errorText, int slot) { return frame::SES0(errorText, slot); }

QRX_EXPORT int Nvme_SES1(CString* errorText, int slot) { return frame::SES1(errorText, slot); }

// p0 and p1 are forwarded by position.
QRX_EXPORT int Nvme_SelfTest(CString* errorText, BYTE p0, BYTE p1, int slot) {
  return frame::SelfTest(errorText, p0, p1, slot);
}

QRX_EXPORT int Nvme_SetFwMode(CString* errorText, BYTE mode, int slot) {
  return frame::SetFwMode(errorText, mode, slot);
}

// SetSblkItem and SetSblkOffsetItem have identical signatures; only the frame function called
// differs.
QRX_EXPORT int Nvme_SetSblkItem(CString* errorText, DWORD item, DWORD length, const void* buffer,
                                int slot) {
  return frame::SetSblkItem(errorText, item, length, buffer, slot);
}

QRX_EXPORT int Nvme_SetSblkOffsetItem(CString* errorText, DWORD item, DWORD length,
                                      const void* buffer, int slot) {
  return frame::SetSblkOffsetItem(errorText, item, length, buffer, slot);
}

// length and buffer are forwarded together; this export does not check one against the other.
QRX_EXPORT int Nvme_SmartLog(CString* errorText, DWORD length, void* buffer, int slot) {
  return frame::SmartLog(errorText, length, buffer, slot);
}

QRX_EXPORT int Nvme_SystemPrint(CString* errorText, int slot) {
  return frame::SystemPrint(errorText, slot);
}

// WPDisable and WPEnable take no arguments beyond errorText and slot, while WPStatus adds a text
// pointer.
QRX_EXPORT int Nvme_WPDisable(CString* errorText, int slot) {
  return frame::WPDisable(errorText, slot);
}

QRX_EXPORT int Nvme_WPEnable(CString* errorText, int slot) {
  return frame::WPEnable(errorText, slot);
}

QRX_EXPORT int Nvme_WPStatus(CString* errorText, char* text, int slot) {
  return frame::WPStatus(errorText, text, slot);
}

QRX_EXPORT int Nvme_WriteBlk(CString* errorText, DWORD address, DWORD count, DWORD byteLength,
                             const void* buffer, int slot) {
  return frame::WriteBlk(errorText, address, count, byteLength, buffer, slot);
}

QRX_EXPORT int Nvme_WriteReg(CString* errorText, DWORD address, DWORD length, const void* buffer,
                             int slot) {
  return frame::WriteReg(errorText, address, length, buffer, slot);
}
