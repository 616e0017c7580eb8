/*
 * Splits a firmware download, counted in dwords, into pieces and loads each one. PieceSize gives
 * the piece length, ForEach walks the pieces in order, and Fill loads one piece into a request's
 * data area.
 */
#include "command/FirmwarePieces.h"

#include <algorithm>
#include <cstring>

namespace firmware_pieces {

// Clearing the low two bits rounds down to a multiple of 4: min(0x20003, 0x30000) gives 0x20000.
DWORD PieceSize(DWORD maxTransfer, DWORD cap) { return std::min(maxTransfer, cap) & ~DWORD{3}; }

bool ForEach(DWORD pieceBytes, DWORD offset, DWORD length,
             const std::function<bool(const Piece&)>& send) {
  // The dword count becomes bytes in 64 bits. For example, pieceBytes 4096, offset 2 and length
  // 2500 give 10000 bytes from byte 8, in pieces of 4096, 4096 and 1808.
  ULONGLONG remaining = static_cast<ULONGLONG>(length) * 4;
  Piece piece{static_cast<ULONGLONG>(offset) * 4, 0, 0};
  while (remaining != 0) {
    piece.bytes = static_cast<DWORD>(std::min<ULONGLONG>(pieceBytes, remaining));
    if (!send(piece)) return false;
    piece.byteOffset += piece.bytes;
    piece.position += piece.bytes;
    remaining -= piece.bytes;
  }
  return true;
}

bool Fill(BYTE* area, DWORD areaBytes, const FirmwareSource& source, const Piece& piece) {
  if (piece.bytes > areaBytes || !source.Read(area, piece.bytes, piece.position)) return false;
  std::memset(area + piece.bytes, 0, areaBytes - piece.bytes);
  return true;
}

}  // namespace firmware_pieces
