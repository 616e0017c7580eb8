// The pieces of a firmware download: the adapter's maximum transfer length
// capped for the driver, in whole dwords, the last piece what remains.
#pragma once

#include <windows.h>

#include <functional>

#include "command/FirmwareSource.h"

namespace firmware_pieces {

struct Piece {
  ULONGLONG byteOffset;  // in the image, as the drive counts it
  ULONGLONG position;    // from the download's first byte
  DWORD bytes;
};

// min(maxTransfer, cap) cut to whole dwords; 0 when no dword fits.
[[nodiscard]] DWORD PieceSize(DWORD maxTransfer, DWORD cap);

// Calls `send` for each piece of `length` dwords from dword `offset`, in
// order, and stops at the first that fails. True when every piece went.
[[nodiscard]] bool ForEach(DWORD pieceBytes, DWORD offset, DWORD length,
                           const std::function<bool(const Piece&)>& send);

// Puts the piece into a data area of `areaBytes`: its bytes from the source,
// zeros after them (a reused request holds the previous piece there).
[[nodiscard]] bool Fill(BYTE* area, DWORD areaBytes, const FirmwareSource& source,
                        const Piece& piece);

}  // namespace firmware_pieces
