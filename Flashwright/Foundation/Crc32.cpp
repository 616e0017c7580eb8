#include "Crc32.h"

#include <zlib.h>

#include <cstring>

Crc32::Crc32() : polynomial_(0x04C11DB7) {
  std::memset(table_, 0, sizeof(table_));
  BuildTable();
}

DWORD Crc32::Reflect(DWORD value, int bitCount) {
  constexpr int kValueBits = 32;
  if (bitCount > kValueBits) bitCount = kValueBits;  // a DWORD has no more to reverse
  DWORD reflected = 0;
  for (int bit = 0; bit < bitCount; ++bit) {
    if ((value >> bit) & 1) reflected |= DWORD{1} << (bitCount - 1 - bit);
  }
  return reflected;
}

void Crc32::BuildTable() {
  const DWORD reflected = Reflect(polynomial_, 32);
  for (DWORD n = 0; n < 256; ++n) {
    DWORD c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? (c >> 1) ^ reflected : c >> 1;
    table_[n] = c;
  }
}

// zlib's crc32 runs the same reflected table several bytes at a time; it
// takes the register complemented and complements its result, so from NOT
// start it gives this register's NOT.
DWORD Crc32::Calculate(DWORD start, const BYTE* data, int length) const {
  if (length <= 0) return ~start;
  return static_cast<DWORD>(::crc32_z(~start, data, static_cast<z_size_t>(length)));
}
