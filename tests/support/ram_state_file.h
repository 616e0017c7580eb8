// A controller's RAM as its state folder keeps it while no process runs:
// ram_pages.bin, groups of 1025 pages of 4096 bytes, each a directory of
// 1024 little-endian entries (RAM page number + 1; 0: slot free) and then
// the slots' pages.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "le_words.h"
#include "win/types.h"

namespace test_support {

// `bytes` of RAM from `address` of the drive whose state folder is `state`;
// empty when one of its pages was never written.
[[nodiscard]] inline std::vector<BYTE> StateRam(const std::filesystem::path& state, DWORD address,
                                                std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  constexpr std::size_t kSlots = kPage / 4;
  std::ifstream in(state / "ram_pages.bin", std::ios::binary);
  const std::vector<BYTE> file{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
  const auto slotOf = [&file](DWORD page) -> const BYTE* {
    for (std::size_t group = 0; group * (1 + kSlots) * kPage < file.size(); ++group) {
      const std::size_t directory = group * (1 + kSlots) * kPage;
      for (std::size_t slot = 0; slot < kSlots; ++slot) {
        const std::size_t at = directory + (1 + slot) * kPage;
        if (LeWordAt(file, directory + 4 * slot) == page + 1 && at + kPage <= file.size()) {
          return file.data() + at;
        }
      }
    }
    return nullptr;
  };
  std::vector<BYTE> out;
  for (DWORD page = address / kPage; out.size() < address % kPage + bytes; ++page) {
    const BYTE* slot = slotOf(page);
    if (slot == nullptr) return {};
    out.insert(out.end(), slot, slot + kPage);
  }
  return {out.begin() + static_cast<std::ptrdiff_t>(address % kPage),
          out.begin() + static_cast<std::ptrdiff_t>(address % kPage + bytes)};
}

}  // namespace test_support
