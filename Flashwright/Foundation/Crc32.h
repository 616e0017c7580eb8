// The standard CRC-32 (IEEE 802.3, reflected polynomial 0x04C11DB7) of a
// memory block: the firmware-image loaders store it with the image, the
// dialog asks it of the ROM-code file. Built on the caller's stack for one
// call. The bytes run through zlib's crc32, the same CRC at memory speed.
#pragma once

#include <windef.h>

class Crc32 {
 public:
  Crc32();
  ~Crc32() = default;

  // The register starts at `start`; the result is its complement. With
  // 0xFFFFFFFF and the whole block this is the block's CRC-32. A length of 0
  // or below gives NOT start.
  [[nodiscard]] DWORD Calculate(DWORD start, const BYTE* data, int length) const;

  // Builds the table from the polynomial (the constructor does).
  void BuildTable();
  // The low `bitCount` bits of `value` in reverse order; the other bits 0.
  [[nodiscard]] static DWORD Reflect(DWORD value, int bitCount);

 private:
  DWORD table_[256];
  DWORD polynomial_;
};
