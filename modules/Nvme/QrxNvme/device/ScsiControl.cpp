// The SCSI operations without data pages (MODE SELECT, TEST UNIT READY,
// START STOP UNIT, SYNCHRONIZE CACHE), the disk's write cache through the
// disk IOCTLs, the OFA miniport's device reset, the NOR-flash read window
// and the helpers of the family (dump files, byte order, WOW64).
#include <ntdddisk.h>

#include <cstdio>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "device/ScsiCommand.h"

namespace {

using scsi::Command;
using scsi::Sender;

constexpr DWORD kNorWindowBase = 0x60000000;

// Builds a CDB holding only its opcode, with the default no-data direction, so these commands
// carry no parameter list.
int NoData(HANDLE disk, BYTE cdbLength, BYTE opcode, Sender sender) {
  Command command;
  command.cdbLength = cdbLength;
  command.cdb[0] = opcode;
  return command.Send(disk, sender);
}

int ReadCacheInformation(HANDLE disk, const wchar_t* name, DISK_CACHE_INFORMATION& cache) {
  DWORD returned = 0;
  if (DeviceIoControl(disk, IOCTL_DISK_GET_CACHE_INFORMATION, nullptr, 0, &cache, sizeof cache,
                      &returned, nullptr) == FALSE) {
    QRX_LOG(L"%s -> Get disk cache info fail, Getlasterror: %d\n", name,
            static_cast<int>(GetLastError()));
    return 0;
  }
  return 1;
}

}  // namespace

int NvmeSSD::ModeSelect10() { return NoData(m_diskHandle, 10, 0x55, Sender::Buffered); }

int NvmeSSD::ModeSelect6() { return NoData(m_diskHandle, 6, 0x15, Sender::Buffered); }

// TEST UNIT READY has opcode 0, and its result only says whether the sender succeeded.
int NvmeSSD::Ready() { return NoData(m_diskHandle, 6, 0x00, Sender::Buffered); }

int NvmeSSD::TestUnitReady() { return Ready(); }

// Byte 4 carries the power condition in its high nibble and the start bit in bit 0, so
// powerCondition 2 with start 1 gives 0x21. Higher bits of the arguments are masked off.
int NvmeSSD::StartStopUnit(BYTE powerCondition, BYTE powerConditionModifier, int start) {
  Command command;
  command.cdbLength = 6;
  command.cdb[0] = 0x1B;
  command.cdb[3] = powerConditionModifier & 0x0F;
  command.cdb[4] = static_cast<BYTE>(((powerCondition & 0x0F) << 4) | (start & 1));
  return command.Send(m_diskHandle, Sender::Buffered);
}

// Goes through the direct sender, unlike the other no-data commands here.
int NvmeSSD::SychronizeCache10() { return NoData(m_diskHandle, 10, 0x35, Sender::Direct); }

int NvmeSSD::IoFlush() { return SychronizeCache10(); }

int NvmeSSD::GetWriteCache(int* enabled) {
  DISK_CACHE_INFORMATION cache{};
  if (ReadCacheInformation(m_diskHandle, L"NvmeSSD::GetWriteCache", cache) == 0) return 0;
  if (enabled != nullptr) *enabled = cache.WriteCacheEnabled;
  return 1;
}

// Reads the cache settings first and writes back that same structure with only WriteCacheEnabled
// changed, so the other cache fields are kept. When the flag already matches, nothing is written
// and the call succeeds.
int NvmeSSD::SetWriteCache(int enable) {
  const wchar_t* name = L"NvmeSSD::SetWriteCache";
  DISK_CACHE_INFORMATION cache{};
  if (ReadCacheInformation(m_diskHandle, name, cache) == 0) return 0;
  // Any nonzero value asks for the cache on.
  const BOOLEAN wanted = enable != 0 ? TRUE : FALSE;
  if (cache.WriteCacheEnabled == wanted) {
    QRX_LOG(L"%s -> Write cahce is right\n", name);
    return 1;
  }
  cache.WriteCacheEnabled = wanted;
  DWORD returned = 0;
  if (DeviceIoControl(m_diskHandle, IOCTL_DISK_SET_CACHE_INFORMATION, &cache, sizeof cache, nullptr,
                      0, &returned, nullptr) == FALSE) {
    QRX_LOG(L"%s -> Set disk cache info fail, Getlasterror: %d\n", name,
            static_cast<int>(GetLastError()));
    return 0;
  }
  return 1;
}

// Returns the BOOL from the OFA reset unchanged.
int NvmeSSD::Reset() {
  const BOOL result = Ofa().ResetDevice();
  QRX_LOG(L"Reset -> bRet: %d\n", result);
  return result;
}

// The register offset is the address less 0x60000000, and the length is count blocks of 512 bytes:
// address 0x60001000 with count 2 reads 1024 bytes at offset 0x1000.
int NvmeSSD::ReadNor(DWORD address, DWORD count, DWORD /*unused*/, void* buffer) {
  return ReadReg(address - kNorWindowBase, count * scsi::kBlockBytes, static_cast<BYTE*>(buffer));
}

int NvmeSSD::WriteNor(DWORD address, DWORD count, DWORD /*unused*/, const void* buffer) {
  // The register write only reads the caller's bytes.
  return WriteReg(address - kNorWindowBase, count * scsi::kBlockBytes,
                  static_cast<BYTE*>(const_cast<void*>(buffer)));
}

// Replaces any existing file, and succeeds only when every byte is written and the file also
// closes without error.
bool NvmeSSD::DumpToFile(const void* data, DWORD length, const wchar_t* fileName) {
  FILE* file = _wfopen(fileName, L"wb");
  if (file == nullptr) {
    QRX_LOG(L"Open dump file fail!\n");
    return false;
  }
  bool written = fwrite(data, 1, length, file) == length;
  if (!written) QRX_LOG(L"Dump data to file fail!\n");
  if (fclose(file) != 0) written = false;
  return written;
}

// Reads the bytes most significant first: {0x12, 0x34} gives 0x1234.
DWORD NvmeSSD::BigEndian16(const BYTE* bytes) { return bytes[0] * 256u + bytes[1]; }

DWORD NvmeSSD::BigEndian32(const BYTE* bytes) {
  return ((bytes[0] * 256u + bytes[1]) * 256u + bytes[2]) * 256u + bytes[3];
}

// Looks IsWow64Process up at run time. When kernel32 or the function is missing, or the call
// fails, the answer is false.
bool NvmeSSD::IsWow64() {
  using IsWow64ProcessFunction = BOOL (*)(HANDLE, PBOOL);
  const HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return false;
  // Through void(*)(), the generic function type, to the real signature.
  const auto query = reinterpret_cast<IsWow64ProcessFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "IsWow64Process")));
  BOOL wow64 = FALSE;
  return query != nullptr && query(GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
}
