#include "common/byte_order.h"

namespace sim {

void PutLe(std::span<BYTE> out, std::size_t offset, ULONGLONG value, std::size_t width) {
  for (std::size_t i = 0; i < width && offset + i < out.size(); ++i) {
    out[offset + i] = static_cast<BYTE>(i < 8 ? (value >> (8 * i)) : 0);
  }
}

ULONGLONG GetLe(std::span<const BYTE> in, std::size_t offset, std::size_t width) {
  ULONGLONG value = 0;
  for (std::size_t i = 0; i < width && i < 8 && offset + i < in.size(); ++i) {
    value |= static_cast<ULONGLONG>(in[offset + i]) << (8 * i);
  }
  return value;
}

void PutBe(std::span<BYTE> out, std::size_t offset, ULONGLONG value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t shift = width - 1 - i;  // byte i holds the shift-th byte of value
    if (offset + i < out.size())
      out[offset + i] = static_cast<BYTE>(shift < 8 ? value >> (8 * shift) : 0);
  }
}

ULONGLONG GetBe(std::span<const BYTE> in) {
  ULONGLONG value = 0;
  for (BYTE b : in) value = (value << 8) | b;
  return value;
}

}  // namespace sim
