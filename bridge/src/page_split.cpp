/*
 * Walks the range from `start`, each piece beginning where the last ended. An unaligned address
 * yields a piece up to the next page boundary, an aligned one takes whole pages up to `max_chunk`,
 * and a sub-page tail becomes a piece of its own.
 */
#include "page_split.h"

#include <algorithm>

bool split_pages(std::vector<page_piece>& pieces, uint32_t start, uint32_t total,
                 uint32_t max_chunk, uint32_t page_size) {
  if (page_size == 0 || max_chunk < page_size || max_chunk % page_size != 0) return false;
  uint32_t done = 0;
  uint32_t address = start;
  // A `total` of 0 appends nothing and still returns true.
  while (done < total) {
    const uint32_t remaining = total - done;
    const uint32_t offset = address % page_size;
    page_piece piece{address, address - offset, offset, done, page_size, 0};
    // With a page of 256, a maximum of 1024, a start of 0x100F0 and a total of 600, the pieces are
    // 16 bytes at offset 0xF0, then 512 bytes at 0x10100 with a chunk of 512, then a 72-byte tail
    // with a chunk of 256.
    if (offset == 0 && remaining >= page_size) {
      piece.chunk = piece.length = std::min(max_chunk, remaining - remaining % page_size);
    } else if (offset == 0) {
      piece.length = remaining;
    } else {
      piece.length = std::min(page_size - offset, remaining);
    }
    pieces.push_back(piece);
    address += piece.length;
    done += piece.length;
  }
  return true;
}
