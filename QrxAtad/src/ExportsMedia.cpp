// Sectors of the disk: READ(10), WRITE(10), SYNCHRONIZE CACHE(10), and the
// ATA security erase.
#include "CallTrace.h"
#include "QrxAtad.h"
#include "SlotCommands.h"

using namespace qrxatad;

namespace {

constexpr BYTE kAtaSecurityEraseUnit = 0xF4;

// A zero count or a null buffer is refused before any CDB is built.
bool ReadWrite10(int slot, BYTE opcode, DWORD lba, WORD count, void* buffer) {
  if (count == 0 || buffer == nullptr) return false;
  // In READ(10) and WRITE(10) the LBA sits big-endian in bytes 2-5 and the block count in bytes
  // 7-8. LBA 0x00012345 with 8 blocks gives 28 00 00 01 23 45 00 00 08 00 and a 4096-byte
  // transfer.
  const BYTE cdb[10] = {opcode,
                        0,
                        static_cast<BYTE>(lba >> 24),
                        static_cast<BYTE>(lba >> 16),
                        static_cast<BYTE>(lba >> 8),
                        static_cast<BYTE>(lba),
                        0,
                        static_cast<BYTE>(count >> 8),
                        static_cast<BYTE>(count),
                        0};
  // The direction follows the opcode: 0x28 reads in, and anything else writes out.
  return ScsiOnSlot(slot, cdb, opcode == 0x28 ? DataPhase::In : DataPhase::Out, buffer,
                    static_cast<DWORD>(count) * kBlockBytes);
}

}  // namespace

int QaRead10(DWORD lba, WORD count, void* buffer, int slot) {
  return Traced("QaRead10", ReadWrite10(slot, 0x28, lba, count, buffer) ? 1 : 0, lba, count,
                Bytes{buffer, static_cast<std::uint64_t>(count) * kBlockBytes}, slot);
}

int QaWrite10(DWORD lba, WORD count, const void* buffer, int slot) {
  // The request only reads the caller's data.
  const bool written = ReadWrite10(slot, 0x2A, lba, count, const_cast<void*>(buffer));
  return Traced("QaWrite10", written ? 1 : 0, lba, count,
                Bytes{buffer, static_cast<std::uint64_t>(count) * kBlockBytes}, slot);
}

int QaSychronizeCache10(int slot) {
  // Only the opcode is set. With the LBA and block count left at zero, the standard flushes the
  // whole cache.
  const BYTE cdb[10] = {0x35};
  return Traced("QaSychronizeCache10", ScsiOnSlot(slot, cdb, DataPhase::None, nullptr, 0) ? 1 : 0,
                slot);
}

// The erase unit command takes a password block; the library's is blank.
int QaSecurityErase(int slot) {
  BYTE password[kBlockBytes] = {};
  AtaCommand command;
  // One 512-byte data-out block carries the erase parameters.
  command.command = kAtaSecurityEraseUnit;
  command.count = 1;
  command.phase = DataPhase::Out;
  return Traced("QaSecurityErase", AtaOnSlot(slot, command, password, kBlockBytes) ? 1 : 0, slot);
}
