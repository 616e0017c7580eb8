// The raw NAND behind the controller: positions addressed by channel, CE and
// die (packed as CDW14 carries them), pages addressed by row (block x pages
// per block + page), 0xFF where erased, bad blocks that fail reads and writes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/nvme/controller.h"
#include "win/types.h"

namespace sim::nvme {

// Position key: die bits 1:0, CE bits 4:2, channel bits 7:5.
[[nodiscard]] inline BYTE NandPositionKey(BYTE channel, BYTE ce, BYTE die) {
  return static_cast<BYTE>((die & 3) | ((ce & 7) << 2) | ((channel & 7) << 5));
}

class NandArray {
 public:
  enum class Result { Ok, EmptyPosition, BadBlock, OutOfRange };

  explicit NandArray(const NandGeometry& geometry);

  [[nodiscard]] const NandGeometry& Geometry() const { return geometry_; }
  [[nodiscard]] bool Populated(BYTE position) const;
  // The 8 ID bytes of a position (its chip's own, else the geometry's);
  // zeros where nothing is fitted.
  [[nodiscard]] std::array<BYTE, 8> Id(BYTE position) const;
  [[nodiscard]] Result Read(BYTE position, DWORD row, std::span<BYTE> out) const;
  [[nodiscard]] Result Write(BYTE position, DWORD row, std::span<const BYTE> in);
  [[nodiscard]] Result Erase(BYTE position, DWORD firstBlock, DWORD blocks);
  void EraseAll();
  [[nodiscard]] DWORD Feature(BYTE position, BYTE feature) const;
  void SetFeature(BYTE position, BYTE feature, DWORD value) {
    features_[{position, feature}] = value;
  }
  // The feature values set since power-on (the chips keep them while powered).
  [[nodiscard]] const std::map<std::pair<BYTE, BYTE>, DWORD>& Features() const { return features_; }
  void RestoreFeatures(std::map<std::pair<BYTE, BYTE>, DWORD> features) {
    features_ = std::move(features);
  }
  [[nodiscard]] const std::set<std::pair<BYTE, DWORD>>& BadBlocks() const { return bad_; }

  // Counts up whenever a page or a bad block changes.
  [[nodiscard]] std::uint64_t Version() const { return version_; }
  // nand.bin (the programmed pages) and nand_bad.bin (the bad blocks); no
  // files: nothing programmed and the factory's bad blocks. False with the
  // file (and its fault) in *error.
  [[nodiscard]] bool Save(const std::filesystem::path& folder, std::string* error) const;
  [[nodiscard]] bool Load(const std::filesystem::path& folder, std::string* error);

 private:
  [[nodiscard]] Result Check(BYTE position, DWORD block) const;
  // The listed chip at a position; nullptr when the geometry lists none there.
  [[nodiscard]] const NandChip* ChipAt(BYTE channel, BYTE ce) const;

  NandGeometry geometry_;
  std::map<std::pair<BYTE, DWORD>, std::vector<BYTE>> pages_;
  std::set<std::pair<BYTE, DWORD>> bad_;  // (position, block)
  std::map<std::pair<BYTE, BYTE>, DWORD> features_;
  std::uint64_t version_ = 0;
};

}  // namespace sim::nvme
