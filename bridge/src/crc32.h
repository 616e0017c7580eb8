// CRC-32 of ISO 3309 / IEEE 802.3 (reflected polynomial 0xEDB88320, preset
// all ones, result complemented), as the bridge firmware files carry it.
#pragma once

#include <cstddef>
#include <cstdint>

// Continues a CRC from `start` over the data; 0 starts a new one, and a
// previous result continues it over the next piece.
[[nodiscard]] uint32_t calc_crc32(const void* data, std::size_t length, uint32_t start);
