#include "Crc32.h"

#include <cstring>

Crc32::Crc32() : polynomial_(0x04C11DB7) {
  std::memset(table_, 0, sizeof(table_));
  BuildTable();
}

Crc32::~Crc32() = default;

DWORD Crc32::Reflect(DWORD value, int bitCount) {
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

DWORD Crc32::Calculate(DWORD start, const BYTE* data, int length) const {
  DWORD crc = start;
  for (int i = 0; i < length; ++i) crc = (crc >> 8) ^ table_[(crc ^ data[i]) & 0xFF];
  return ~crc;
}
