// Controller memory and the SPI window in 512-byte blocks: one block written
// and read back, the loops of verified pieces over an image, and the
// read-modify-write of a few bytes inside one block.
#include <cstring>

#include "DebugPrint.h"
#include "DriveSession.h"
#include "General.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "StepTextIds.h"

namespace {

// Every transfer in this file moves exactly one block of this size, and kBlockMask (511) splits an
// address: address & kBlockMask is the offset inside its block and address & ~kBlockMask is the
// block's base, e.g. 0x80100234 gives base 0x80100200 and offset 0x34.
constexpr DWORD kBlockBytes = 512;
constexpr DWORD kBlockMask = kBlockBytes - 1;
// WriteBlocksWithVerify leaves the image's first 4 KiB (8 blocks) as they are.
constexpr int kSteppedOverPieces = 8;
// Used by RewriteBlock, both after its read of the block and after its write, before the
// read-back.
constexpr int kRegisterBlockPauseMs = 50;
// Used by WriteBlocksWithVerify after each write and again after each read-back.
constexpr int kVerifyPauseMs = 20;

// Keeps a piece that read back different: the block as read and as written,
// in the program's folder under one local time stamp.
void KeepMismatchedPiece(const BYTE* readBack, const BYTE* written) {
  // Both files share one stamp, so a read-back file and its written file pair by name.
  CString folder;
  CGeneral::GetExeDir(folder);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString stamp;
  stamp.Format(L"%04d%02d%02d%02d%02d%02d.dat", now.wYear, now.wMonth, now.wDay, now.wHour,
               now.wMinute, now.wSecond);
  (void)CGeneral::WriteBufferToFile(folder + L"ReadBlk_" + stamp, readBack, kBlockBytes);
  (void)CGeneral::WriteBufferToFile(folder + L"WriteBlk_" + stamp, written, kBlockBytes);
}

// Whether `length` bytes from `address` stay inside the 512-byte block that
// holds `address`.
bool InsideOneBlock(DWORD address, int length) {
  // Negative lengths are refused before the cast, which would otherwise turn them into huge
  // unsigned values; e.g. offset 496 with length 16 ends at 512 and fits, but length 17 ends at
  // 513 and does not.
  return length >= 0 && (address & kBlockMask) + static_cast<DWORD>(length) <= kBlockBytes;
}

// The register helpers' common start: `length` bytes at `address` inside
// one block, given, and the drive opened. Then `body` (block base, index of
// `address` in it) gives the result; otherwise 0, logged under `where`.
template <typename Body>
BOOL InOneOpenBlock(const MPTestOperation& op, const wchar_t* where, DWORD address, int length,
                    const BYTE* bytes, Body body) {
  // Checked before the drive is opened, so a bad request touches no device.
  if (bytes == nullptr || !InsideOneBlock(address, length)) {
    DebugPrint(L"%s -> [DUT %d] Out of block: 0x%08x, length: %d\n", where, op.m_nDut, address,
               length);
    return 0;
  }
  // The session is a local that lives until after body returns, so body runs while it is still in
  // scope.
  const DriveSession session(op.m_pSsd);
  if (!session.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open device fail\n", where, op.m_nDut);
    return 0;
  }
  return body(address & ~kBlockMask, address & kBlockMask);
}

}  // namespace

// Always writes and reads back a whole 512-byte block but compares only the first compareBytes, so
// both buffers must hold 512 bytes and compareBytes must not exceed 512. readBack is zeroed first
// so bytes left from an earlier block cannot fake a match. Returns the first stage that failed.
MPTestOperation::BlockFault MPTestOperation::WriteBlockVerified(DWORD address, const BYTE* block,
                                                                BYTE* readBack, int compareBytes,
                                                                int pauseAfterWriteMs,
                                                                int pauseAfterReadMs) {
  if (!m_pSsd->DeviceWriteBlk(address, 1, kBlockBytes, block)) return BlockFault::Write;
  if (pauseAfterWriteMs > 0) Sleep(static_cast<DWORD>(pauseAfterWriteMs));
  std::memset(readBack, 0, kBlockBytes);
  if (!m_pSsd->DeviceReadBlk(address, 1, kBlockBytes, readBack)) return BlockFault::Read;
  if (pauseAfterReadMs > 0) Sleep(static_cast<DWORD>(pauseAfterReadMs));
  return std::memcmp(block, readBack, static_cast<size_t>(compareBytes)) == 0 ? BlockFault::None
                                                                              : BlockFault::Compare;
}

// None and Compare both map to the compare text, so call this only with a real fault.
int MPTestOperation::BlockFaultText(BlockFault fault) {
  switch (fault) {
    case BlockFault::Write: return kTextWriteBlockFail;
    case BlockFault::Read: return kTextReadBlockFail;
    default: return kTextCompareBlockFail;
  }
}

// Each piece is taken as a full 512 bytes from data, so data must hold whole blocks. Stops at the
// first fault and stores that block's address in failedAt, which stays untouched on success.
MPTestOperation::BlockFault MPTestOperation::WriteBlocksUntilFault(DWORD address, const BYTE* data,
                                                                   DWORD length, DWORD* failedAt) {
  BYTE readBack[kBlockBytes];
  for (DWORD offset = 0; offset < length; offset += kBlockBytes) {
    const BlockFault fault =
        WriteBlockVerified(address + offset, data + offset, readBack, kBlockBytes);
    if (fault != BlockFault::None) {
      *failedAt = address + offset;
      return fault;
    }
  }
  return BlockFault::None;
}

// Same piece loop, but a failure can keep the mismatching pair on disk and report the title and
// failing address, depending on options. Returns 0 at the first fault and 1 once every piece
// matched.
BOOL MPTestOperation::WriteVerifiedPieces(const CString& title, DWORD address, const BYTE* data,
                                          DWORD length, const PieceLoopOptions& options) {
  BYTE readBack[kBlockBytes];
  for (DWORD offset = 0; offset < length; offset += kBlockBytes) {
    const DWORD at = address + offset;
    if (options.pauseBeforeWriteMs > 0) Sleep(static_cast<DWORD>(options.pauseBeforeWriteMs));
    const BlockFault fault =
        WriteBlockVerified(at, data + offset, readBack, kBlockBytes, options.pauseAfterWriteMs);
    if (fault == BlockFault::None) continue;
    if (fault == BlockFault::Compare && options.keepMismatch)
      KeepMismatchedPiece(readBack, data + offset);
    if (options.setTexts)
      SetDeviceInfo(GetMessageText(BlockFaultText(fault)), title.GetString(), at);
    return 0;
  }
  return 1;
}

// A length of 0 or less gives zero pieces and returns 1; only then may data be null.
BOOL MPTestOperation::WriteMultiBlocks(DWORD address, int length, const BYTE* data) {
  const wchar_t* where = L"MPTestOperation::WriteMultiBlocks";
  if (length > 0 && data == nullptr) return 0;
  // Rounds up: 1000 bytes gives (1000 + 511) / 512 = 2 pieces, 512 bytes then 488.
  const int pieces = length > 0 ? (length + static_cast<int>(kBlockMask)) / 512 : 0;
  BYTE block[kBlockBytes];
  BYTE readBack[kBlockBytes];
  int remaining = length;
  for (int index = 0; index < pieces; ++index) {
    // Logged before each piece, so the count runs from 0/pieces and never shows pieces/pieces.
    DebugPrint(L"%s -> [DUT %d] Download complete %d/%d, addr: 0x%08x.\n", where, m_nDut, index,
               pieces, address);
    const int n = remaining < static_cast<int>(kBlockBytes) ? remaining : kBlockBytes;
    // A short last piece is zero-padded to a full block, but only its n real bytes are compared,
    // so the padding is never checked.
    std::memset(block, 0, sizeof(block));
    std::memcpy(block, data + (length - remaining), static_cast<size_t>(n));
    switch (WriteBlockVerified(address, block, readBack, n)) {
      case BlockFault::Write:
        DebugPrint(L"%s -> [DUT %d] Write block: 0x%08x fail\n", where, m_nDut, address);
        return 0;
      case BlockFault::Read:
        DebugPrint(L"%s -> [DUT %d] Read block: 0x%08x fail\n", where, m_nDut, address);
        return 0;
      case BlockFault::Compare:
        DebugPrint(L"%s -> [DUT %d] Block data: 0x%08x compare fail\n", where, m_nDut, address);
        return 0;
      case BlockFault::None: break;
    }
    address += static_cast<DWORD>(n);
    remaining -= n;
  }
  return 1;
}

// Slices the image like WriteMultiBlocks, but the first eight pieces are not written. Their
// address and remaining still advance, so later pieces land at their own offsets: a 5000-byte
// image gives 10 pieces, pieces 0 to 7 (4096 bytes) are skipped, piece 8 writes bytes 4096–4607 at
// address + 4096, and piece 9 writes the last 392 bytes.
BOOL MPTestOperation::WriteBlocksWithVerify(DWORD address, const BYTE* data, int length) {
  const wchar_t* where = L"MPTestOperation::WriteBlocksWithVerify";
  const int pieces = length > 0 ? (length + static_cast<int>(kBlockMask)) / 512 : 0;
  BYTE block[kBlockBytes];
  BYTE readBack[kBlockBytes];
  int remaining = length;
  for (int index = 0; index < pieces; ++index) {
    const int n = remaining < static_cast<int>(kBlockBytes) ? remaining : kBlockBytes;
    const BYTE* piece = data + (length - remaining);
    if (index >= kSteppedOverPieces) {
      std::memset(block, 0, sizeof(block));
      std::memcpy(block, piece, static_cast<size_t>(n));
      switch (WriteBlockVerified(address, block, readBack, n, kVerifyPauseMs, kVerifyPauseMs)) {
        case BlockFault::Write: SetDeviceInfo(L"Write Block: 0x%08x Fail", address); return 0;
        case BlockFault::Read: SetDeviceInfo(L"Read Block: 0x%08x Fail", address); return 0;
        case BlockFault::Compare:
          SetDeviceInfo(L"Block Data: 0x%08x Compare Fail", address);
          return 0;
        case BlockFault::None: break;
      }
      DebugPrint(L"%s -> [DUT %d] Download complete %d/%d.\n", where, m_nDut, index + 1, pieces);
    }
    address += static_cast<DWORD>(n);
    remaining -= n;
    DebugPrint(L"%s -> [DUT %d] dataLeft: %d, Data size: %d\n", where, m_nDut, remaining, length);
  }
  return 1;
}

// Reads the whole block that holds address and copies out length bytes from the offset inside it;
// e.g. 0x80100234 with length 4 reads the block at 0x80100200 and returns its bytes 0x34–0x37.
BOOL MPTestOperation::ReadRegByBlock(DWORD address, int length, BYTE* out) {
  const wchar_t* where = L"MPTestOperation::ReadRegByBlock";
  // Bytes past the block would be copied from beyond the 512 bytes read.
  return InOneOpenBlock(*this, where, address, length, out, [&](DWORD base, DWORD index) -> BOOL {
    BYTE block[kBlockBytes] = {};
    if (!m_pSsd->DeviceReadBlk(base, 1, kBlockBytes, block)) {
      DebugPrint(L"%s -> [DUT %d] Read block(0x%08x) fail\n", where, m_nDut, base);
      return 0;
    }
    std::memcpy(out, block + index, static_cast<size_t>(length));
    return 1;
  });
}

// Goes through RewriteBlock with a single patch, so the other bytes of the block are read first
// and written back unchanged.
BOOL MPTestOperation::WriteRegByBlock(DWORD address, int length, const BYTE* data) {
  const wchar_t* where = L"MPTestOperation::WriteRegByBlock";
  // Bytes past the block would be written beyond the 512-byte buffer.
  return InOneOpenBlock(*this, where, address, length, data, [&](DWORD base, DWORD index) {
    DebugPrint(L"%s -> [DUT %d] BaseAddr: 0x%08x, index: %d\n", where, m_nDut, base, index);
    const BlockPatch patch{index, data, static_cast<DWORD>(length)};
    return RewriteBlock(base, &patch, 1, where);
  });
}

// Read-modify-write of one block. All patches are applied to the local copy before anything is
// written, and the whole 512 bytes are then compared on read-back.
BOOL MPTestOperation::RewriteBlock(DWORD base, const BlockPatch* patches, int count,
                                   const wchar_t* where) {
  BYTE block[kBlockBytes] = {};
  if (!m_pSsd->DeviceReadBlk(base, 1, kBlockBytes, block)) {
    DebugPrint(L"%s -> [DUT %d] Read block(0x%08x) fail\n", where, m_nDut, base);
    return 0;
  }
  Sleep(kRegisterBlockPauseMs);
  for (int i = 0; i < count; ++i) {
    // Written as two comparisons so offset + length cannot wrap. A bad patch returns 0 before any
    // write, but patches earlier in the array have already been copied into the local block.
    if (patches[i].offset > kBlockBytes || patches[i].length > kBlockBytes - patches[i].offset)
      return 0;
    std::memcpy(block + patches[i].offset, patches[i].bytes, patches[i].length);
  }
  BYTE readBack[kBlockBytes];
  switch (WriteBlockVerified(base, block, readBack, kBlockBytes, kRegisterBlockPauseMs)) {
    case BlockFault::Write:
      DebugPrint(L"%s -> [DUT %d] Write block(0x%08x) fail\n", where, m_nDut, base);
      return 0;
    case BlockFault::Read:
      DebugPrint(L"%s -> [DUT %d] Read block(0x%08x) fail\n", where, m_nDut, base);
      return 0;
    case BlockFault::Compare:
      DebugPrint(L"%s -> [DUT %d] Compare block(0x%08x) fail\n", where, m_nDut, base);
      return 0;
    case BlockFault::None: break;
  }
  return 1;
}
