// The device operations: one test of the interface kind each, kind 0 to the
// NVMe device library, kinds 1 and 2 to the SATA library, the slot last.
// Counts and lengths the SATA library takes in 16 bits are refused above
// 0xFFFF rather than cut, and block counts whose byte length would not fit
// the device library's 32 bits are refused; a firmware piece reaches it in whole 512-byte
// units, and a length of 0 only as the end of the image (no data).
#include <cstring>

#include "DeviceLibraryImports.h"
#include "QrxSSD.h"

namespace {

// The SATA library takes these counts and lengths in 16 bits, so anything above 65535 gets 0 with
// no call.
constexpr DWORD kSataMaxCount = 0xFFFF;
// SATA firmware offsets and lengths are given in these 512-byte units.
constexpr DWORD kSataUnit = 512;
constexpr DWORD kDevNameBytes = 1024;
// The device library takes a byte length of count * 512 in 32 bits.
constexpr DWORD kNvmeMaxBlocks = 0xFFFFFFFFu / 512;

// Keeps only the low 8 bits. For example, 0x1FF becomes 0xFF.
BYTE Byte(int value) { return static_cast<BYTE>(value); }
WORD Word(DWORD value) { return static_cast<WORD>(value); }

// A firmware piece the SATA library can take without losing a byte: whole
// units with their data, or the end marker (no bytes, no data).
bool SataPieceFits(DWORD byteOffset, DWORD byteLength, const BYTE* data) {
  // For example, offset 1024 with length 2048 passes and becomes unit 2 and 4 units. An offset of
  // 100 is refused.
  if (byteOffset % kSataUnit != 0 || byteLength % kSataUnit != 0) return false;
  // A nonzero length requires data, and a zero length requires null data.
  return (byteLength == 0) == (data == nullptr);
}

}  // namespace

int QrxSSD::DeviceOpen() {
  // Every operation below opens with the same test and picks the SATA or NVMe call. The slot
  // always goes last.
  return Sata() ? QaOpenByInst(m_nSlot, m_devInst) : NvmeOpenByInst(m_nSlot, m_devInst);
}

int QrxSSD::DeviceClose() { return Sata() ? QaClose(m_nSlot) : NvmeClose(m_nSlot); }

int QrxSSD::DeviceCapacity(UINT64* bytes) {
  return Sata() ? QaCapacity(bytes, m_nSlot) : NvmeCapacity(bytes, m_nSlot);
}

int QrxSSD::DeviceCleanSmart() { return Sata() ? QaCleanSmart(m_nSlot) : NvmeCleanSmart(m_nSlot); }

int QrxSSD::DeviceEraseNor(int p) {
  return Sata() ? QaEraseNor(Byte(p), m_nSlot) : NvmeEraseNor(Byte(p), m_nSlot);
}

int QrxSSD::DeviceEraseNorSector(DWORD sector) {
  return Sata() ? QaEraseNorSector(sector, m_nSlot) : NvmeEraseNorSector(sector, m_nSlot);
}

int QrxSSD::DeviceFormat() { return Sata() ? QaSecurityErase(m_nSlot) : NvmeFormat(m_nSlot); }

int QrxSSD::DeviceFunctionTest() {
  return Sata() ? QaFunctionTest(m_nSlot) : NvmeFunctionTest(m_nSlot);
}

int QrxSSD::DeviceFwActivate(int fwSlot, int action) {
  return Sata() ? QaFwActivate(m_nSlot) : NvmeFwActivate(Byte(fwSlot), Byte(action), m_nSlot);
}

int QrxSSD::DeviceFwDownload(DWORD byteOffset, DWORD byteLength, const BYTE* data) {
  // NVMe takes offset and length in 4-byte words, so 4096 bytes becomes 1024.
  if (!Sata()) return NvmeFwDownload2(byteOffset / 4, byteLength / 4, data, m_nSlot);
  if (!SataPieceFits(byteOffset, byteLength, data)) return 0;
  // SATA takes offset and length in 512-byte units, and only pieces that pass SataPieceFits are
  // sent.
  return QaFwDownload(3, byteOffset / kSataUnit, byteLength / kSataUnit, data, m_nSlot);
}

int QrxSSD::DeviceGetBsInfo(int channel, int ce, int die, DWORD sectorCount, void* buffer,
                            int extra) {
  // The SATA call takes no die or extra argument, and sectorCount goes through without the 16-bit
  // check.
  if (Sata()) return QaGetBsInfo(Byte(channel), Byte(ce), sectorCount, buffer, m_nSlot);
  // The NVMe call also takes a byte length of sectorCount*512, which is why counts above
  // kNvmeMaxBlocks are refused.
  if (sectorCount > kNvmeMaxBlocks) return 0;
  return NvmeGetBsInfo(Byte(channel), Byte(ce), Byte(die), sectorCount, sectorCount * 512,
                       Byte(extra), buffer, m_nSlot);
}

int QrxSSD::DeviceGetDevName(CString* name) {
  char text[kDevNameBytes] = {};
  const int result = Sata() ? QaGetDevName(text, m_nSlot) : NvmeGetDevName(text, m_nSlot);
  // The text is terminated even if the library fills all 1024 bytes.
  text[kDevNameBytes - 1] = '\0';
  if (name != nullptr) {
    if (result != 0) {
      // %S converts the narrow library text into the wide CString.
      name->Format(L"%S", text);
    } else {
      // On failure the name is emptied, not left holding earlier text.
      name->Empty();
    }
  }
  return result;
}

int QrxSSD::DeviceGetDiskNum(int* diskNumber) {
  return Sata() ? QaGetDiskNum(diskNumber, m_nSlot) : NvmeGetDiskNum(diskNumber, m_nSlot);
}

int QrxSSD::DeviceGetFwMode(char* text) {
  return Sata() ? QaGetFWMode(text, m_nSlot) : NvmeGetFwMode(text, m_nSlot);
}

// SMART / health information (log 2, 512 bytes); SATA drives have none here.
int QrxSSD::DeviceGetSmartLog(int /*logId*/, int /*length*/, void* buffer) {
  // The logId and length arguments are ignored, and NVMe always reads log 2 with 512 bytes.
  return Sata() ? 0 : NvmeGetLog(2, 512, buffer, m_nSlot);
}

int QrxSSD::DeviceGetMaxTxLen(DWORD* maxBytes) {
  return Sata() ? QaGetMaxTxLen(maxBytes, m_nSlot) : NvmeGetMaxTxLen(maxBytes, m_nSlot);
}

int QrxSSD::DeviceGetPath(int partitionIndex, int* driveIndex) {
  return Sata() ? QaGetPath2(Byte(partitionIndex), driveIndex, m_nSlot)
                : NvmeGetPath2(Byte(partitionIndex), driveIndex, m_nSlot);
}

// Both interface kinds use the same call, and the slot is not passed.
int QrxSSD::DeviceHibernate(int a, int b) { return DiskHibernate(a, b); }

// Always the 512 bytes of the identify copy; the libraries take buffer and
// length in opposite order.
int QrxSSD::DeviceIdentify(void* /*buffer*/, int /*length*/) {
  return Sata() ? QaIdentify(512, m_identify, m_nSlot) : NvmeIdentify(m_identify, 512, m_nSlot);
}

int QrxSSD::DeviceSyncCache() {
  return Sata() ? QaSychronizeCache10(m_nSlot) : NvmeSychronizeCache10(m_nSlot);
}

int QrxSSD::DeviceLlfAll() { return Sata() ? QaLLFAll(m_nSlot) : NvmeLlfAll(m_nSlot); }

int QrxSSD::DeviceLlfCalibrate(int p0, int p1) {
  return Sata() ? QaLLFCalibrate(Byte(p0), Byte(p1), m_nSlot)
                : NvmeLlfCalibrate(Byte(p0), Byte(p1), m_nSlot);
}

int QrxSSD::DeviceLlfEraseNand(int p0) {
  return Sata() ? QaLLFEraseNand(Byte(p0), m_nSlot) : NvmeLlfEraseNand(Byte(p0), m_nSlot);
}

int QrxSSD::DeviceLlfExecute(int p0, int p1, DWORD p2) {
  return Sata() ? QaLLFExecute(Byte(p0), Byte(p1), p2, m_nSlot)
                : NvmeLlfExecute(Byte(p0), Byte(p1), p2, m_nSlot);
}

int QrxSSD::DeviceLlfFwUpdate() {
  return Sata() ? QaLLFFWUpdate(m_nSlot) : NvmeLlfFwUpdate(m_nSlot);
}

int QrxSSD::DeviceLlfInit(int p0, int p1) {
  return Sata() ? QaLLFInit(Byte(p0), Byte(p1), m_nSlot) : NvmeLlfInit(Byte(p0), Byte(p1), m_nSlot);
}

int QrxSSD::DeviceLlfOdbt(int p0) {
  return Sata() ? QaLLFODBT(Byte(p0), m_nSlot) : NvmeLlfOdbt(Byte(p0), m_nSlot);
}

int QrxSSD::DeviceLlfReadId(int p0, int p1) {
  return Sata() ? QaLLFReadId(Byte(p0), Byte(p1), m_nSlot)
                : NvmeLlfReadId(Byte(p0), Byte(p1), m_nSlot);
}

int QrxSSD::DeviceLlfResp(DWORD length, void* buffer) {
  if (!Sata()) return NvmeLlfResp(length, buffer, m_nSlot);
  // For NVMe, the 32-bit length goes through unchanged.
  return length <= kSataMaxCount ? QaLLFResponse(Word(length), buffer, m_nSlot) : 0;
}

int QrxSSD::DeviceLlfSsdInfo(int param, DWORD length, void* buffer) {
  // The parameter is cut to 16 bits for both libraries. For example, 0x12345 becomes 0x2345.
  const WORD parameter = Word(static_cast<DWORD>(param));
  if (!Sata()) return NvmeLlfSsdInfo(parameter, length, buffer, m_nSlot);
  return length <= kSataMaxCount ? QaLLFSSDInfo(parameter, Word(length), buffer, m_nSlot) : 0;
}

int QrxSSD::DeviceLockNor(int p0) {
  return Sata() ? QaLockNor(Byte(p0), m_nSlot) : NvmeLockNor(Byte(p0), m_nSlot);
}

int QrxSSD::DeviceRead10(DWORD lba, DWORD count, DWORD /*byteLength*/, void* buffer) {
  if (!Sata())
    return count <= kNvmeMaxBlocks ? NvmeRead10(lba, count, count * 512, buffer, m_nSlot) : 0;
  return count <= kSataMaxCount ? QaRead10(lba, Word(count), buffer, m_nSlot) : 0;
}

int QrxSSD::DeviceReadBlk(DWORD address, DWORD count, DWORD /*byteLength*/, void* buffer) {
  if (!Sata())
    return count <= kNvmeMaxBlocks ? NvmeReadBlk(address, count, count * 512, buffer, m_nSlot) : 0;
  // A SATA count of 0x10000 is refused instead of wrapping to 0.
  return count <= kSataMaxCount ? QaReadBlk(address, Word(count), buffer, m_nSlot) : 0;
}

int QrxSSD::DeviceReadCapacity10(char* text) {
  return Sata() ? QaReadCapacity10(text, m_nSlot) : NvmeReadCapacity10(text, m_nSlot);
}

int QrxSSD::DeviceReadReg(DWORD address, DWORD length, void* buffer) {
  if (!Sata()) return NvmeReadReg(address, length, buffer, m_nSlot);
  return length <= kSataMaxCount ? QaReadReg(address, Word(length), buffer, m_nSlot) : 0;
}

int QrxSSD::DeviceReady() { return Sata() ? QaReady(m_nSlot) : NvmeReady(m_nSlot); }

int QrxSSD::DeviceReboot(int mode) {
  return Sata() ? QaReboot(Byte(mode), m_nSlot) : NvmeReboot(Byte(mode), m_nSlot);
}

int QrxSSD::DeviceSpiProgram(DWORD a, DWORD b, DWORD length) {
  // SATA gets length/4+1, so a length of 256 becomes 65. NVMe gets the byte length as is.
  return Sata() ? QaSPIPagePro(a, b, length / 4 + 1, m_nSlot)
                : NvmeManualDlSpi(a, b, length, m_nSlot);
}

// On SATA this is the same call DeviceFormat makes.
int QrxSSD::DeviceSecurityErase() { return Sata() ? QaSecurityErase(m_nSlot) : NvmeSES0(m_nSlot); }

int QrxSSD::DeviceSelfTest(int p0, int p1) {
  return Sata() ? QaSelfTest(Byte(p0), Byte(p1), m_nSlot)
                : NvmeSelfTest(Byte(p0), Byte(p1), m_nSlot);
}

int QrxSSD::DeviceSetFwMode(int mode) {
  return Sata() ? QaSetFWMode(Byte(mode), m_nSlot) : NvmeSetFwMode(Byte(mode), m_nSlot);
}

// System-block items exist for SATA drives only.
int QrxSSD::DeviceSetSblkItem(DWORD a, DWORD b, const BYTE* c) {
  // For NVMe it returns 0 without calling the library.
  return Sata() ? QaSetSblkItem(a, b, c, m_nSlot) : 0;
}

int QrxSSD::DeviceWrite10(DWORD lba, DWORD count, DWORD /*byteLength*/, const void* buffer) {
  if (!Sata())
    return count <= kNvmeMaxBlocks ? NvmeWrite10(lba, count, count * 512, buffer, m_nSlot) : 0;
  return count <= kSataMaxCount ? QaWrite10(lba, Word(count), buffer, m_nSlot) : 0;
}

int QrxSSD::DeviceWriteBlk(DWORD address, DWORD count, DWORD /*byteLength*/, const void* buffer) {
  if (!Sata())
    return count <= kNvmeMaxBlocks ? NvmeWriteBlk(address, count, count * 512, buffer, m_nSlot) : 0;
  // As with reads, a SATA count above 65535 is refused and the NVMe byte length is recomputed.
  return count <= kSataMaxCount ? QaWriteBlk(address, Word(count), buffer, m_nSlot) : 0;
}

int QrxSSD::DeviceWriteReg(DWORD address, DWORD length, const void* buffer) {
  // For NVMe, the 32-bit length goes through unchanged. For SATA, it has to fit 16 bits.
  if (!Sata()) return NvmeWriteReg(address, length, buffer, m_nSlot);
  return length <= kSataMaxCount ? QaWriteReg(address, Word(length), buffer, m_nSlot) : 0;
}
