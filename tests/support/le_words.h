// Little-endian 32-bit words in byte runs, as the drives' memory and the
// program's files hold them.
#pragma once

#include <cstddef>
#include <vector>

#include "win/types.h"

namespace test_support {

// The word at `offset`; 0xDEADDEAD when the run is too short to hold it.
[[nodiscard]] inline DWORD LeWordAt(const std::vector<BYTE>& bytes, std::size_t offset = 0) {
  if (bytes.size() < offset + 4) return 0xDEADDEAD;
  return static_cast<DWORD>(bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
                            (static_cast<DWORD>(bytes[offset + 3]) << 24));
}

[[nodiscard]] inline std::vector<BYTE> LeWordBytes(DWORD value) {
  return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
          static_cast<BYTE>(value >> 24)};
}

}  // namespace test_support
