#include "common/byte_order.h"

#include <algorithm>
#include <cstring>

namespace sim {

void PutLe(std::span<BYTE> out, std::size_t offset, ULONGLONG value, std::size_t width) {
  if (offset >= out.size()) return;
  // The field's bytes that fit, the value's eight first and zeros after them
  // (a log page's 16-byte counters): two block writes, not a loop of checks.
  const std::size_t room = std::min(width, out.size() - offset);
  BYTE bytes[8];
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<BYTE>(value >> (8 * i));
  std::memcpy(out.data() + offset, bytes, std::min<std::size_t>(room, 8));
  if (room > 8) std::memset(out.data() + offset + 8, 0, room - 8);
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
