// The checks a family applies to a downloaded update image before a commit
// accepts it, and the revision the image carries.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "sim/nvme/family.h"
#include "win/types.h"

namespace sim::nvme {

// Standard CRC-32 (reflected, polynomial 0xEDB88320, start 0xFFFFFFFF,
// result complemented).
[[nodiscard]] DWORD Crc32(std::span<const BYTE> bytes);

inline constexpr DWORD kTcrcTag = 0x43524354;  // "TCRC" little-endian
inline constexpr std::size_t kTcrcTrailerSize = 12;
inline constexpr DWORD kSpiCodeSize = 0x40000;  // SPI boot code in front of some images

// The revision the image would report, or nullopt when the family's check
// refuses the image.
[[nodiscard]] std::optional<std::string> RevisionOfImage(const FamilyInfo& family, bool dramLess,
                                                         std::span<const BYTE> image);

}  // namespace sim::nvme
