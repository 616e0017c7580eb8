// The block transfers (READ/WRITE 10 and 16), UNMAP and WRITE BUFFER on the
// disk handle, through the direct sender. The 10-byte forms and WRITE
// BUFFER move their data through a transfer buffer aligned to 4096 bytes;
// a count or length that the CDB cannot carry is refused before any I/O.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "device/ScsiCommand.h"

namespace {

using scsi::Command;
using scsi::Sender;

constexpr DWORD kAlignment = 4096;
constexpr DWORD kMaxCount10 = 0xFFFF;                // CDB bytes 7..8
constexpr ULONGLONG kMaxTransfer16 = 0xFFFFFFFFull;  // a DWORD of bytes
constexpr DWORD kMaxWriteBufferLength = 0xFFFFFF;    // CDB bytes 6..8
constexpr DWORD kUnmapListBytes = 24;

// A zeroed transfer buffer of `length` bytes, starting on a 4096-byte
// boundary of an allocation `kAlignment` bytes longer when `aligned`.
class TransferBuffer {
 public:
  TransferBuffer(DWORD length, bool aligned) : length_(length) {
    const std::size_t bytes = static_cast<std::size_t>(length) + (aligned ? kAlignment : 0);
    storage_.reset(new (std::nothrow) BYTE[bytes == 0 ? 1 : bytes]);
    if (!storage_) return;
    data_ = storage_.get();
    if (aligned) {
      const auto address = reinterpret_cast<std::uintptr_t>(data_);
      data_ += (kAlignment - address % kAlignment) % kAlignment;
    }
    std::memset(data_, 0, length_);
  }
  [[nodiscard]] BYTE* Data() const { return data_; }
  [[nodiscard]] bool Ok() const { return data_ != nullptr; }

 private:
  std::unique_ptr<BYTE[]> storage_;
  BYTE* data_ = nullptr;
  DWORD length_;
};

// Sends `command` with its data in a transfer buffer: a write copies the
// caller's bytes in first, a read copies them out only on success. A data
// phase without the caller's buffer is refused.
int Transfer(HANDLE disk, Command& command, DWORD length, bool aligned, void* in, const void* out) {
  const bool reading = command.direction == scsi::kDataIn;
  if (length != 0 && (reading ? in == nullptr : out == nullptr)) {
    QRX_LOG(L"Refused: no buffer for %lu data bytes\n", length);
    return 0;
  }
  TransferBuffer buffer(length, aligned);
  if (!buffer.Ok()) return 0;
  if (!reading && length != 0) std::memcpy(buffer.Data(), out, length);
  command.data = buffer.Data();
  command.length = length;
  const int result = command.Send(disk, Sender::Direct);
  if (result != 0 && reading && length != 0) std::memcpy(in, buffer.Data(), length);
  return result;
}

Command Block10(BYTE opcode, DWORD lba, DWORD count) {
  Command command;
  command.cdbLength = 10;
  command.cdb[0] = opcode;
  command.PutBe(2, lba, 4);
  command.PutBe(7, count & 0xFFFF, 2);
  return command;
}

Command Block16(BYTE opcode, DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua) {
  Command command;
  command.cdbLength = 16;
  command.cdb[0] = opcode;
  command.cdb[1] = static_cast<BYTE>((fua & 1) << 3);
  command.PutBe(2, (ULONGLONG{lbaHigh} << 32) | lbaLow, 8);
  command.PutBe(10, count, 4);
  return command;
}

bool Fits10(const wchar_t* name, DWORD count) {
  if (count <= kMaxCount10) return true;
  QRX_LOG(L"%s -> Refused: block count %lu does not fit the CDB\n", name, count);
  return false;
}

bool Fits16(const wchar_t* name, DWORD count) {
  if (ULONGLONG{count} * scsi::kBlockBytes <= kMaxTransfer16) return true;
  QRX_LOG(L"%s -> Refused: block count %lu is above a transfer of 0xFFFFFFFF bytes\n", name, count);
  return false;
}

}  // namespace

int NvmeSSD::Read10(DWORD lba, DWORD count, DWORD /*byteLength*/, void* buffer) {
  if (!Fits10(L"NvmeSSD::Read10", count)) return 0;
  Command command = Block10(0x28, lba, count);
  command.direction = scsi::kDataIn;
  return Transfer(m_diskHandle, command, count * scsi::kBlockBytes, true, buffer, nullptr);
}

int NvmeSSD::Write10(DWORD lba, DWORD count, DWORD /*byteLength*/, const void* buffer) {
  if (!Fits10(L"NvmeSSD::Write10", count)) return 0;
  Command command = Block10(0x2A, lba, count);
  command.direction = scsi::kDataOut;
  return Transfer(m_diskHandle, command, count * scsi::kBlockBytes, true, nullptr, buffer);
}

int NvmeSSD::Read16(DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD /*unused*/,
                    void* buffer) {
  if (!Fits16(L"NvmeSSD::Read16", count)) return 0;
  Command command = Block16(0x88, lbaLow, lbaHigh, count, fua);
  command.direction = scsi::kDataIn;
  return Transfer(m_diskHandle, command, count * scsi::kBlockBytes, false, buffer, nullptr);
}

int NvmeSSD::Write16(DWORD lbaLow, DWORD lbaHigh, DWORD count, DWORD fua, DWORD /*unused*/,
                     const void* buffer) {
  if (!Fits16(L"NvmeSSD::Write16", count)) return 0;
  Command command = Block16(0x8A, lbaLow, lbaHigh, count, fua);
  command.direction = scsi::kDataOut;
  return Transfer(m_diskHandle, command, count * scsi::kBlockBytes, false, nullptr, buffer);
}

int NvmeSSD::Unmap(DWORD lbaLow, DWORD lbaHigh, DWORD count) {
  BYTE list[kUnmapListBytes] = {};
  list[1] = 0x16;  // UNMAP data length 22
  list[3] = 0x10;  // block descriptor data length 16
  const ULONGLONG lba = (ULONGLONG{lbaHigh} << 32) | lbaLow;
  for (int i = 0; i < 8; ++i) list[8 + i] = static_cast<BYTE>(lba >> (8 * (7 - i)));
  for (int i = 0; i < 4; ++i) list[16 + i] = static_cast<BYTE>(count >> (8 * (3 - i)));
  Command command;
  command.cdbLength = 10;
  command.cdb[0] = 0x42;
  command.PutBe(7, kUnmapListBytes, 2);
  command.direction = scsi::kDataOut;
  command.data = list;
  command.length = kUnmapListBytes;
  return command.Send(m_diskHandle, Sender::Direct);
}

int NvmeSSD::WriteBuffer(BYTE mode, DWORD bufferOffset, DWORD length, const void* data) {
  if (length > kMaxWriteBufferLength) {
    QRX_LOG(L"NvmeSSD::WriteBuffer -> Refused: length %lu does not fit the CDB\n", length);
    return 0;
  }
  Command command;
  command.cdbLength = 10;
  command.cdb[0] = 0x3B;
  command.cdb[1] = mode & 0x0F;
  command.PutBe(3, bufferOffset & 0xFFFFFF, 3);
  command.PutBe(6, length, 3);
  command.direction = scsi::kDataOut;
  return Transfer(m_diskHandle, command, length, true, nullptr, data);
}
