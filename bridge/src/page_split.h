// Cuts a flash range into pieces that the bridge's page writer can take: no
// piece crosses a page boundary unless it starts on one, and page-aligned
// pieces take the largest multiple of the page size that fits the maximum
// chunk and what remains.
#pragma once

#include <cstdint>
#include <vector>

struct page_piece {
  uint32_t address;      // flash address of the piece
  uint32_t page_base;    // address rounded down to the page size
  uint32_t page_offset;  // address modulo the page size
  uint32_t src_offset;   // byte offset of the piece from the start of the range
  uint32_t chunk;        // size of the page buffer the writer uses for this piece
  uint32_t length;       // bytes of the piece
};

// `max_chunk` must be a multiple of `page_size` and at least one page; false
// (and nothing appended) otherwise.
[[nodiscard]] bool split_pages(std::vector<page_piece>& pieces, uint32_t start, uint32_t total,
                               uint32_t max_chunk, uint32_t page_size);
