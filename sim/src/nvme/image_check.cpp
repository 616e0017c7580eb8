#include "image_check.h"

#include <algorithm>
#include <array>
#include <vector>

#include <zlib.h>

#include "common/byte_order.h"

namespace sim::nvme {

namespace {

constexpr std::size_t kRevisionLength = 8;

// Revision text: printable characters, trailing blanks and NULs dropped.
std::optional<std::string> RevisionText(std::span<const BYTE> image, std::size_t offset) {
  if (offset > image.size() || image.size() - offset < kRevisionLength) return std::nullopt;
  std::string text(image.begin() + static_cast<std::ptrdiff_t>(offset),
                   image.begin() + static_cast<std::ptrdiff_t>(offset + kRevisionLength));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  if (text.empty()) return std::nullopt;
  const bool printable =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  return printable ? std::optional<std::string>(text) : std::nullopt;
}

// The trailer is written after the CRC was computed over the whole image,
// so the CRC covers the image with its last 12 bytes still zero.
bool TcrcTrailerValid(std::span<const BYTE> image) {
  if (image.size() < kTcrcTrailerSize + kRevisionLength) return false;
  const std::size_t at = image.size() - kTcrcTrailerSize;
  if (GetLe(image, at, 4) != kTcrcTag || GetLe(image, at + 8, 4) != kTcrcTag) return false;
  // The CRC runs over the image with its trailer zeroed.
  static constexpr std::array<BYTE, kTcrcTrailerSize> kZeroTrailer{};
  const uLong crc =
      ::crc32_z(::crc32_z(0, image.data(), at), kZeroTrailer.data(), kZeroTrailer.size());
  return static_cast<DWORD>(crc) == GetLe(image, at + 4, 4);
}

}  // namespace

DWORD Crc32(std::span<const BYTE> bytes) {
  return static_cast<DWORD>(::crc32_z(0, bytes.data(), bytes.size()));
}

std::optional<std::string> RevisionOfImage(const FamilyInfo& family, bool dramLess,
                                           std::span<const BYTE> image) {
  switch (family.imageCheck) {
    case ImageCheck::RevisionTrailer:
      if (image.size() < kRevisionLength) return std::nullopt;
      return RevisionText(image, image.size() - kRevisionLength);
    case ImageCheck::TcrcTrailer: {
      if (!TcrcTrailerValid(image)) return std::nullopt;
      const std::size_t offset =
          dramLess ? family.versionOffsetDramLess : family.versionOffsetWithDram;
      // An image with the SPI boot code in front carries the firmware 256 KiB on.
      if (auto revision = RevisionText(image, offset)) return revision;
      return RevisionText(image, offset + kSpiCodeSize);
    }
  }
  return std::nullopt;
}

}  // namespace sim::nvme
