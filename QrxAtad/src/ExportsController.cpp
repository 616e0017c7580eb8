// The controller's address space, the SPI NOR, firmware download and the
// drive's modes, through the maker's vendor commands and DOWNLOAD MICROCODE.
#include "CallTrace.h"
#include "QrxAtad.h"
#include "SlotCommands.h"

using namespace qrxatad;

namespace {

constexpr BYTE kSubRegister = 0x00;
constexpr BYTE kSubBlock = 0x01;
constexpr BYTE kSubEraseNor = 0x00;
constexpr BYTE kSubReboot = 0x01;
constexpr BYTE kSubEraseNorSector = 0x02;
constexpr BYTE kSubGetFwMode = 0x03;
constexpr BYTE kSubSetFwMode = 0x04;
constexpr BYTE kSubLockNor = 0x05;
constexpr BYTE kSubSpiPageProgram = 0x07;
constexpr BYTE kSubSetSblkItem = 0x04;
constexpr BYTE kSubBadBlocks = 0x42;
constexpr BYTE kSubCleanSmart = 0xB1;
constexpr BYTE kSubSelfTest = 0xC0;
constexpr BYTE kSubFunctionTest = 0xC1;
constexpr BYTE kAtaDownloadMicrocode = 0x92;
constexpr BYTE kDownloadWithOffsets = 0x03;
constexpr BYTE kDownloadActivate = 0x0F;
constexpr const char* kModeTexts[2] = {"normal mode", "llf mode"};
// The caller's mode text takes no length: the program hands both device
// libraries the same buffer, which the NVMe library fills to 255 bytes.
constexpr std::size_t kModeTextBytes = 255;

// Packs two bytes with the low byte first: Pair(0x12, 0x34) gives 0x3412.
WORD Pair(BYTE low, BYTE high) { return static_cast<WORD>(low | high << 8); }

// Moves count 512-byte blocks at a controller address through the block sub-command. The byte
// length is count × 512, at most 0xFFFF × 512 = 33,553,920, which fits a DWORD.
bool Blocks(int slot, bool write, DWORD address, WORD count, const void* buffer) {
  if (count == 0) return false;
  const AtaCommand command = Vendor(write ? kVendorWrite : kVendorRead, kSubBlock, count, address);
  const DWORD bytes = static_cast<DWORD>(count) * kBlockBytes;
  // The const_cast only serves the shared signature; on the read path the buffer is written into.
  return write ? VendorWrite(slot, command, buffer, bytes)
               : VendorRead(slot, command, const_cast<void*>(buffer), bytes);
}

// Mode 3 only; a piece of 1..0xFFFF blocks with its data, or the end of the
// image: no blocks and no data.
bool Download(int mode, DWORD offset, DWORD length, const BYTE* data, int slot) {
  // Offset and length must each fit in 16 bits, because the block count is split across the count
  // and LBA registers and the offset sits above it.
  if (mode != kDownloadWithOffsets || offset > kMaxRegisterCount || length > kMaxRegisterCount)
    return false;
  // A zero length must come with a null pointer, and a nonzero length must come with data; any
  // mismatch is refused.
  if ((length == 0) != (data == nullptr)) return false;
  AtaCommand command;
  command.command = kAtaDownloadMicrocode;
  command.features = kDownloadWithOffsets;
  // The count register carries the low byte of the block count, the LBA's low byte carries its
  // high byte, and the offset begins at LBA bit 8. For 0x0123 blocks at offset 0x0040 this gives
  // count 0x23 and lba 0x01 | 0x4000 = 0x4001, and 0x123 × 512 bytes go out.
  command.count = static_cast<WORD>(length & 0xFF);
  command.lba = (length >> 8) | static_cast<std::uint64_t>(offset) << 8;
  // The end-of-image call sends no data phase.
  command.phase = length == 0 ? DataPhase::None : DataPhase::Out;
  return AtaOnSlot(slot, command, const_cast<BYTE*>(data), length * kBlockBytes);
}

}  // namespace

// Register reads and writes move length bytes, not blocks; VendorRead pads a ragged length up to
// whole dwords.
int QaReadReg(DWORD address, WORD length, void* buffer, int slot) {
  const bool read =
      VendorRead(slot, Vendor(kVendorRead, kSubRegister, length, address), buffer, length);
  return Traced("QaReadReg", read ? 1 : 0, address, length, Bytes{buffer, length}, slot);
}

int QaWriteReg(DWORD address, WORD length, const void* buffer, int slot) {
  const bool written =
      VendorWrite(slot, Vendor(kVendorWrite, kSubRegister, length, address), buffer, length);
  return Traced("QaWriteReg", written ? 1 : 0, address, length, Bytes{buffer, length}, slot);
}

int QaReadBlk(DWORD address, WORD count, void* buffer, int slot) {
  return Traced("QaReadBlk", Blocks(slot, false, address, count, buffer) ? 1 : 0, address, count,
                Bytes{buffer, static_cast<std::uint64_t>(count) * kBlockBytes}, slot);
}

int QaWriteBlk(DWORD address, WORD count, const void* buffer, int slot) {
  return Traced("QaWriteBlk", Blocks(slot, true, address, count, buffer) ? 1 : 0, address, count,
                Bytes{buffer, static_cast<std::uint64_t>(count) * kBlockBytes}, slot);
}

int QaEraseNor(BYTE mode, int slot) {
  return Traced("QaEraseNor", VendorControl(slot, kSubEraseNor, mode) ? 1 : 0, mode, slot);
}

int QaEraseNorSector(DWORD sector, int slot) {
  return Traced("QaEraseNorSector", VendorControl(slot, kSubEraseNorSector, 0, sector) ? 1 : 0,
                sector, slot);
}

int QaLockNor(BYTE lock, int slot) {
  return Traced("QaLockNor", VendorControl(slot, kSubLockNor, lock) ? 1 : 0, lock, slot);
}

// The NOR offset travels in dwords in 16 bits, the length in dwords in 16 bits.
int QaSPIPagePro(DWORD address, DWORD source, DWORD dwords, int slot) {
  // The source must be dword-aligned and, counted in dwords, must fit in 16 bits. A zero dword
  // count is refused before anything is sent.
  const bool fits = source % 4 == 0 && source / 4 <= kMaxRegisterCount &&
                    dwords <= kMaxRegisterCount && dwords != 0;
  const bool programmed =
      fits && VendorControl(slot, kSubSpiPageProgram, static_cast<WORD>(dwords),
                            address | static_cast<std::uint64_t>(source / 4) << 32);
  return Traced("QaSPIPagePro", programmed ? 1 : 0, address, source, dwords, slot);
}

int QaFwDownload(int mode, DWORD offsetBlocks, DWORD lengthBlocks, const BYTE* data, int slot) {
  return Traced("QaFwDownload", Download(mode, offsetBlocks, lengthBlocks, data, slot) ? 1 : 0,
                mode, offsetBlocks, lengthBlocks,
                Bytes{data, static_cast<std::uint64_t>(lengthBlocks) * kBlockBytes}, slot);
}

// Activation carries no data, and only its features value differs from a download.
int QaFwActivate(int slot) {
  AtaCommand command;
  command.command = kAtaDownloadMicrocode;
  command.features = kDownloadActivate;
  return Traced("QaFwActivate", AtaOnSlot(slot, command, nullptr, 0) ? 1 : 0, slot);
}

int QaGetFWMode(char* text, int slot) {
  DWORD mode = 0;
  // The order of the tests matters: nothing is sent when text is null, and a reported mode of 2 or
  // more fails without touching text.
  const bool read = text != nullptr && VendorControlResult(slot, kSubGetFwMode, &mode) && mode < 2;
  // Copies "normal mode" for mode 0 or "llf mode" for mode 1, bounded by the 255-byte capacity.
  if (read) (void)strcpy_s(text, kModeTextBytes, kModeTexts[mode]);
  return Traced("QaGetFWMode", read ? 1 : 0, Pointer{text}, slot);
}

int QaSetFWMode(BYTE mode, int slot) {
  return Traced("QaSetFWMode", VendorControl(slot, kSubSetFwMode, mode) ? 1 : 0, mode, slot);
}

int QaReboot(BYTE mode, int slot) {
  return Traced("QaReboot", VendorControl(slot, kSubReboot, mode) ? 1 : 0, mode, slot);
}

int QaCleanSmart(int slot) {
  return Traced("QaCleanSmart", VendorControl(slot, kSubCleanSmart) ? 1 : 0, slot);
}

int QaSelfTest(BYTE p0, BYTE p1, int slot) {
  return Traced("QaSelfTest", VendorControl(slot, kSubSelfTest, Pair(p0, p1)) ? 1 : 0, p0, p1,
                slot);
}

int QaFunctionTest(int slot) {
  return Traced("QaFunctionTest", VendorControl(slot, kSubFunctionTest) ? 1 : 0, slot);
}

// One system-block item of `length` bytes (at most a parameter word).
int QaSetSblkItem(DWORD item, DWORD length, const BYTE* buffer, int slot) {
  // The length is checked against 16 bits before the narrowing cast, so a larger item length is
  // refused rather than truncated.
  const bool set =
      length <= kMaxRegisterCount &&
      VendorWrite(slot, Vendor(kVendorWrite, kSubSetSblkItem, static_cast<WORD>(length), item),
                  buffer, length);
  return Traced("QaSetSblkItem", set ? 1 : 0, item, length, Bytes{buffer, length}, slot);
}

// The bad-block table of a channel and CE, `sectorCount` sectors of it.
int QaGetBsInfo(BYTE channel, BYTE ce, DWORD sectorCount, void* buffer, int slot) {
  // The channel lands in bits 5-7 and the CE in bits 2-4 of one byte, which then moves to bit 32
  // and up. Channel 2 with CE 3 gives 0x4C, sent as 0x4C << 32.
  const std::uint64_t position = static_cast<std::uint64_t>((channel & 7) << 5 | (ce & 7) << 2);
  // The sector count must be between 1 and 0xFFFF, and the read fills sectorCount × 512 bytes.
  const bool read =
      sectorCount != 0 && sectorCount <= kMaxRegisterCount &&
      VendorRead(slot,
                 Vendor(kVendorRead, kSubBadBlocks, static_cast<WORD>(sectorCount), position << 32),
                 buffer, sectorCount * kBlockBytes);
  return Traced("QaGetBsInfo", read ? 1 : 0, channel, ce, sectorCount,
                Bytes{buffer, static_cast<std::uint64_t>(sectorCount) * kBlockBytes}, slot);
}
