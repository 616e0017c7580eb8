// ATA IDENTIFY DEVICE data of the maker's SATA drives, built from what the
// controller core reports about itself (serial, model, revision, capacity,
// the two vendor words) and the drive's SATA settings.
#pragma once

#include <array>
#include <optional>

#include "sim/nvme/controller.h"
#include "win/types.h"

namespace sim::sata {

inline constexpr std::size_t kSectorBytes = 512;

struct SataSettings {
  BYTE speed = 3;                         // current SATA speed code 1-3 (word 77 bits 3:1)
  ULONGLONG wwn = 0x5001FAB000000000ull;  // World Wide Name, words 108-111
  // How long the drive stays away after a vendor reboot (machine clock);
  // 0: as long as its controller takes.
  DWORD rebootAwayMs = 0;
};

// Word offsets the host reads.
inline constexpr std::size_t kWordSerial = 10;    // 10 words
inline constexpr std::size_t kWordRevision = 23;  // 4 words
inline constexpr std::size_t kWordModel = 27;     // 20 words
inline constexpr std::size_t kWordSataCurrent = 77;
inline constexpr std::size_t kWordLba48 = 100;        // 4 words
inline constexpr std::size_t kWordWwn = 108;          // 4 words
inline constexpr std::size_t kWordVendorText = 129;   // 8 words: "QUENRIX_" + family
inline constexpr std::size_t kWordVendorWords = 149;  // two dwords, little-endian
inline constexpr std::size_t kWordIntegrity = 255;

// The 512 bytes, or nullopt when the core did not answer its identify.
[[nodiscard]] std::optional<std::array<BYTE, kSectorBytes>> BuildIdentify(
    nvme::Controller& controller, const SataSettings& settings);

}  // namespace sim::sata
