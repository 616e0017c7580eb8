// Test images whose 512-byte blocks all differ: each block begins with its
// number (little-endian) after a byte pattern of `seed`, so a block written
// at another block's place never compares equal.
#pragma once

#include <cstddef>
#include <vector>

#include "win/types.h"

namespace test_support {

[[nodiscard]] inline std::vector<BYTE> NumberedBlocks(std::size_t length, BYTE seed) {
  std::vector<BYTE> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<BYTE>(seed + i * 7);
  for (std::size_t block = 0; block * 512 < length; ++block) {
    for (std::size_t k = 0; k < 4 && block * 512 + k < length; ++k)
      bytes[block * 512 + k] = static_cast<BYTE>(block >> (8 * k));
  }
  return bytes;
}

}  // namespace test_support
