// Update images as the host assembles them, built here independently of the
// controller's own image checks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "win/types.h"

namespace test_images {

// CRC-32 written out here so that the image builder does not share the
// controller's code.
inline DWORD ReferenceCrc32(const std::vector<BYTE>& bytes) {
  DWORD crc = 0xFFFFFFFF;
  for (BYTE b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Where the QC1200 line's images carry their version: DRAM-less controllers
// and controllers with DRAM.
inline constexpr std::size_t kVersionOffsetDramLess = 0x33FC0;
inline constexpr std::size_t kVersionOffsetWithDram = 0xFFFC0;

// A QC1200-line update image: firmware with its version at `versionOffset`,
// then the "TCRC" trailer (tag, CRC-32 over the image with the trailer zero, tag).
inline std::vector<BYTE> TcrcImage(const std::string& version, std::size_t size = 0x40000,
                                   std::size_t versionOffset = kVersionOffsetDramLess) {
  std::vector<BYTE> image(size, 0);
  for (std::size_t i = 0; i < 0x1000; ++i) image[i] = static_cast<BYTE>(i * 7);
  for (std::size_t i = 0; i < 8; ++i)
    image[versionOffset + i] = i < version.size() ? version[i] : ' ';
  auto put32 = [&](std::size_t at, DWORD value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<BYTE>(value >> (8 * i));
  };
  const DWORD crc = ReferenceCrc32(image);
  put32(size - 12, 0x43524354);
  put32(size - 8, crc);
  put32(size - 4, 0x43524354);
  return image;
}

// Images of the families that carry their revision in the last 8 bytes.
inline std::vector<BYTE> TrailerImage(const std::string& revision, std::size_t size = 8192) {
  std::vector<BYTE> image(size, 0x5A);
  for (std::size_t i = 0; i < 8; ++i) image[size - 8 + i] = i < revision.size() ? revision[i] : ' ';
  return image;
}

}  // namespace test_images
