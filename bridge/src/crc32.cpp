#include "crc32.h"

#include <array>

namespace {

// Built on first use; a function-local static is initialised once even when
// several threads arrive together.
const std::array<uint32_t, 256>& CrcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < entries.size(); ++n) {
      uint32_t value = n;
      for (int step = 0; step < 8; ++step)
        value = (value & 1) != 0 ? (value >> 1) ^ 0xEDB88320u : value >> 1;
      entries[n] = value;
    }
    return entries;
  }();
  return table;
}

}  // namespace

uint32_t calc_crc32(const void* data, std::size_t length, uint32_t start) {
  const auto& table = CrcTable();
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t crc = ~start;
  for (std::size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF];
  return ~crc;
}
