// Test data without a period: each byte a hash of the seed and its index, so
// a run of bytes taken from any other offset (or under another seed) differs
// from the run the test expects. A short period would hide a wrong offset
// that is a multiple of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/types.h"

namespace test_support {

// Byte `index` of the data that `seed` names.
[[nodiscard]] constexpr BYTE TestByte(std::size_t index, unsigned seed) {
  // A 64-bit mixing function: every input bit reaches every output bit.
  std::uint64_t z = (static_cast<std::uint64_t>(seed) << 40) + index + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<BYTE>(z >> 24);
}

// `length` bytes of the data that `seed` names.
[[nodiscard]] inline std::vector<BYTE> TestBytes(std::size_t length, unsigned seed) {
  std::vector<BYTE> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = TestByte(i, seed);
  return bytes;
}

}  // namespace test_support
