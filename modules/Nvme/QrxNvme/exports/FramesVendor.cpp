// Frames of the maker's vendor commands: registers and memory, NOR and
// firmware mode, tests, side bands and the system block.
#include "exports/ExportFrame.h"
#include "exports/Frames.h"

namespace frame {

namespace {

// The MDIO members' codes: flag 0 or 1, page and address below 32, tested
// in that order.
bool MdioArgumentsHold(ExportFrame& frame, BYTE flag, BYTE page, BYTE addr) {
  // The valid ranges are 0..1 for flag and 0..31 for page and addr. The && stops at the first
  // failure, so flag 2 with page 40 reports only the flag text.
  return frame.Check(flag < 2, L"Parameter(flag) error, fail!") &&
         frame.Check(page < 32, L"Parameter(page) error, fail!") &&
         frame.Check(addr < 32, L"Parameter(addr) error, fail!");
}

}  // namespace

// CleanSmart, like every one-line OnOpenDevice frame in this file, checks nothing but the open
// slot; its arguments reach NvmeSSD unchanged.
int CleanSmart(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::CleanSmart);
}

// A length of 0 is refused with kLengthRefusal after the open check and before EmmcRead runs; a
// and b pass through unchecked. EmmcWrite below keeps the same order.
int EmmcRead(CString* errorText, DWORD a, DWORD b, DWORD length, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
  return frame.Result(device->EmmcRead(a, b, length));
}

int EmmcWrite(CString* errorText, DWORD a, DWORD b, DWORD length, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
  return frame.Result(device->EmmcWrite(a, b, length));
}

// The buffer passes through Bytes before OnOpenDevice forwards it. device, extra, reg and length
// are not checked by the frame, nor by EneWrite.
int EneRead(CString* errorText, BYTE device, BYTE extra, WORD reg, DWORD length, void* buffer,
            int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::EneRead, device, extra, reg, length,
                      Bytes(buffer));
}

int EneWrite(CString* errorText, BYTE device, BYTE extra, WORD reg, DWORD length,
             const void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::EneWrite, device, extra, reg, length,
                      Bytes(buffer));
}

int EraseNor(CString* errorText, BYTE param, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::EraseNor, param);
}

int EraseNorSector(CString* errorText, DWORD sector, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::EraseNorSector, sector);
}

int FunctionTest(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::FunctionTest);
}

// GetBsInfo and GetOriginalRdt share one argument order. channel, ce, die, sectorCount, byteLength
// and extra reach the device unchecked; only the slot is tested.
int GetBsInfo(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD sectorCount,
              DWORD byteLength, BYTE extra, void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::GetBsInfo, channel, ce, die, sectorCount,
                      byteLength, extra, Bytes(buffer));
}

// The frame checks neither count nor byteLength, unlike ReadBlk and ReadLba, which refuse count 0.
int GetConfig(CString* errorText, BYTE id, DWORD count, DWORD byteLength, void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::GetConfig, id, count, byteLength, Bytes(buffer));
}

int GetFwMode(CString* errorText, char* text, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::GetFwMode, text);
}

int GetOriginalRdt(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD sectorCount,
                   DWORD byteLength, BYTE extra, void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::GetOriginalRdt, channel, ce, die, sectorCount,
                      byteLength, extra, Bytes(buffer));
}

int GetPba(CString* errorText, DWORD value, void* out, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::GetPba, value, Bytes(out));
}

int I2CRead(CString* errorText, DWORD address, DWORD length, void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::I2CRead, address, length, Bytes(buffer));
}

int I2CWrite(CString* errorText, DWORD address, DWORD length, const void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::I2CWrite, address, length, Bytes(buffer));
}

int LockNor(CString* errorText, BYTE param, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LockNor, param);
}

// ManualDlSpi tests param, not cdw12 or cdw14, against zero. A zero param is refused with
// kLengthRefusal.
int ManualDlSpi(CString* errorText, DWORD cdw12, DWORD cdw14, DWORD param, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(param != 0, kLengthRefusal)) return 0;
  return frame.Result(device->ManualDlSpi(cdw12, cdw14, param));
}

// The open check runs before MdioArgumentsHold. A closed slot therefore reports its open refusal
// even when flag, page or addr is out of range. count is not checked.
int MdioRead(CString* errorText, BYTE flag, BYTE page, BYTE addr, DWORD count, void* buffer,
             int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !MdioArgumentsHold(frame, flag, page, addr)) return 0;
  return frame.Result(device->MdioRead(flag, page, addr, count, Bytes(buffer)));
}

// MdioWrite runs the same checks as MdioRead in the same order; the buffer is passed only when all
// of them hold.
int MdioWrite(CString* errorText, BYTE flag, BYTE page, BYTE addr, DWORD count, const void* buffer,
              int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !MdioArgumentsHold(frame, flag, page, addr)) return 0;
  return frame.Result(device->MdioWrite(flag, page, addr, count, Bytes(buffer)));
}

int QnmRead(CString* errorText, WORD address, DWORD length, void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::QnmRead, address, length, Bytes(buffer));
}

int QnmReset(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::QnmReset);
}

int QnmWrite(CString* errorText, WORD address, DWORD length, const void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::QnmWrite, address, length, Bytes(buffer));
}

// ReadBlk refuses count 0 with kLengthRefusal, whereas the SCSI Read10 uses kSectorCountRefusal
// for the same test. address and byteLength are unchecked.
int ReadBlk(CString* errorText, DWORD address, DWORD count, DWORD byteLength, void* buffer,
            int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(count != 0, kLengthRefusal)) return 0;
  return frame.Result(device->ReadBlk(address, count, byteLength, Bytes(buffer)));
}

int ReadBranch(CString* errorText, DWORD length, void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::ReadBranch, length, Bytes(buffer));
}

// ReadL2pBitMap runs three checks in order: open slot, nonzero nlb, then length of at least 4096.
// With nlb 1 and length 2048 the call reaches the third check and reports the length text; with
// nlb 0 it stops at the second.
int ReadL2pBitMap(CString* errorText, ULONGLONG start, DWORD nlb, DWORD length, void* buffer,
                  int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(nlb != 0, L"nlb error, fail!") ||
      !frame.Check(length >= 4096, L"Parameter(length < 4096) error, fail!"))
    return 0;
  return frame.Result(device->ReadL2pBitMap(start, nlb, length, Bytes(buffer)));
}

// ReadLba takes the LBA as one 64-bit ULONGLONG, yet the frame tests only count.
int ReadLba(CString* errorText, ULONGLONG lba, DWORD count, DWORD byteLength, void* buffer,
            int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(count != 0, kLengthRefusal)) return 0;
  return frame.Result(device->ReadLba(lba, count, byteLength, Bytes(buffer)));
}

// ReadReg refuses a length of 0; the address is passed through unchecked.
int ReadReg(CString* errorText, DWORD address, DWORD length, void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
  return frame.Result(device->ReadReg(address, length, Bytes(buffer)));
}

int Reboot(CString* errorText, BYTE param, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::Reboot, param);
}

int SES0(CString* errorText, int slot) { return OnOpenDevice(errorText, slot, &NvmeSSD::SES0); }

int SES1(CString* errorText, int slot) { return OnOpenDevice(errorText, slot, &NvmeSSD::SES1); }

// SelfTest forwards p0 and p1 as given; the frame gives them no range.
int SelfTest(CString* errorText, BYTE p0, BYTE p1, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::SelfTest, p0, p1);
}

int SetFwMode(CString* errorText, BYTE mode, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::SetFwMode, mode);
}

// SetSblkItem and SetSblkOffsetItem share one argument shape and are checked only for an open
// slot.
int SetSblkItem(CString* errorText, DWORD item, DWORD length, const void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::SetSblkItem, item, length, Bytes(buffer));
}

int SetSblkOffsetItem(CString* errorText, DWORD item, DWORD length, const void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::SetSblkOffsetItem, item, length, Bytes(buffer));
}

int SmartLog(CString* errorText, DWORD length, void* buffer, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::SmartLog, length, Bytes(buffer));
}

int SystemPrint(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::SystemPrint);
}

int WPDisable(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::WPDisable);
}

int WPEnable(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::WPEnable);
}

int WPStatus(CString* errorText, char* text, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::WPStatus, text);
}

// WriteBlk mirrors ReadBlk: count 0 is refused with kLengthRefusal, while address and byteLength
// go on unchecked.
int WriteBlk(CString* errorText, DWORD address, DWORD count, DWORD byteLength, const void* buffer,
             int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(count != 0, kLengthRefusal)) return 0;
  return frame.Result(device->WriteBlk(address, count, byteLength, Bytes(buffer)));
}

// WriteReg has the same shape as ReadReg: open slot, then length 0 refused, then the buffer
// through Bytes to the device.
int WriteReg(CString* errorText, DWORD address, DWORD length, const void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
  return frame.Result(device->WriteReg(address, length, Bytes(buffer)));
}

}  // namespace frame
