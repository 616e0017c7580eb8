/*
 * Models NAND contents as a sparse map from a (position byte, row) pair to page bytes, plus a set
 * of bad (position, block) pairs seeded from the geometry. The position byte packs the channel in
 * bits 7:5, the CE in bits 4:2 and the die in bits 1:0, and dividing a row by pagesPerBlock gives
 * its block. A page that was never written reads as 0xFF, a write ANDs into the stored bytes, and
 * an erase removes the pages. Writes and erases bump version_, and Save and Load keep the pages
 * and bad blocks in two files of a folder.
 */
#include "nand_array.h"

#include <algorithm>

#include "common/byte_order.h"
#include "common/state_files.h"

namespace sim::nvme {

NandArray::NandArray(const NandGeometry& geometry) : geometry_(geometry) {
  for (const auto& bad : geometry_.badBlocks) {
    bad_.insert({NandPositionKey(static_cast<BYTE>(bad[0]), static_cast<BYTE>(bad[1]),
                                 static_cast<BYTE>(bad[2])),
                 bad[3]});
  }
}

// Returns the first listed chip at this channel and CE, or nullptr if there is none.
const NandChip* NandArray::ChipAt(BYTE channel, BYTE ce) const {
  for (const NandChip& chip : geometry_.chips) {
    if (chip.channel == channel && chip.ce == ce) return &chip;
  }
  return nullptr;
}

// For example, position 0x25 gives die 1, CE 1 and channel 1.
bool NandArray::Populated(BYTE position) const {
  const BYTE die = position & 3;
  const BYTE ce = (position >> 2) & 7;
  const BYTE channel = (position >> 5) & 7;
  if (channel >= geometry_.channels || ce >= geometry_.cesPerChannel || die >= geometry_.diesPerCe)
    return false;
  // An empty chip list populates every position in the geometry. Otherwise only the listed channel
  // and CE pairs are populated, at any die.
  return geometry_.chips.empty() || ChipAt(channel, ce) != nullptr;
}

std::array<BYTE, 8> NandArray::Id(BYTE position) const {
  if (!Populated(position)) return {};
  const NandChip* chip = ChipAt((position >> 5) & 7, (position >> 2) & 7);
  // A chip's own ID wins over the geometry ID. A position that is not populated reads as all
  // zeros.
  return chip != nullptr && chip->id ? *chip->id : geometry_.id;
}

// The checks run in this order: populated, then in range, then bad.
NandArray::Result NandArray::Check(BYTE position, DWORD block) const {
  if (!Populated(position)) return Result::EmptyPosition;
  if (block >= geometry_.blocksPerDie) return Result::OutOfRange;
  if (bad_.count({position, block}) != 0) return Result::BadBlock;
  return Result::Ok;
}

NandArray::Result NandArray::Read(BYTE position, DWORD row, std::span<BYTE> out) const {
  // With 256 pages per block, row 300 falls in block 1.
  const Result result = Check(position, row / geometry_.pagesPerBlock);
  if (result != Result::Ok) return result;
  // The fill comes first, so bytes past a stored page's length still read 0xFF.
  std::fill(out.begin(), out.end(), BYTE{0xFF});
  const auto it = pages_.find({position, row});
  if (it != pages_.end()) {
    std::copy_n(it->second.begin(), std::min(out.size(), it->second.size()), out.begin());
  }
  return Result::Ok;
}

// A page is programmed once after an erase; programming clears bits only.
NandArray::Result NandArray::Write(BYTE position, DWORD row, std::span<const BYTE> in) {
  const Result result = Check(position, row / geometry_.pagesPerBlock);
  if (result != Result::Ok) return result;
  // New bytes start at 0xFF so that the AND leaves the incoming value. A stored 0xF0 written with
  // 0x3C becomes 0x30.
  auto& page = pages_[{position, row}];
  if (page.size() < in.size()) page.resize(in.size(), 0xFF);
  for (std::size_t i = 0; i < in.size(); ++i) page[i] &= in[i];
  // Only changes that pass the checks bump the version.
  ++version_;
  return Result::Ok;
}

NandArray::Result NandArray::Erase(BYTE position, DWORD firstBlock, DWORD blocks) {
  if (!Populated(position)) return Result::EmptyPosition;
  // The bound uses a subtraction so that firstBlock + blocks cannot overflow. A count of 0 erases
  // nothing but still bumps the version.
  if (firstBlock >= geometry_.blocksPerDie || blocks > geometry_.blocksPerDie - firstBlock) {
    return Result::OutOfRange;
  }
  Result result = Result::Ok;
  for (DWORD block = firstBlock; block < firstBlock + blocks; ++block) {
    if (bad_.count({position, block}) != 0) {
      result = Result::BadBlock;  // the others still erase
      continue;
    }
    const DWORD firstRow = block * geometry_.pagesPerBlock;
    // The map is ordered by (position, row), so this range covers exactly the rows of one block.
    pages_.erase(pages_.lower_bound({position, firstRow}),
                 pages_.lower_bound({position, firstRow + geometry_.pagesPerBlock}));
  }
  ++version_;
  return result;
}

void NandArray::EraseAll() {
  // Bad blocks survive the erase, and only the pages go.
  pages_.clear();
  ++version_;
}

DWORD NandArray::Feature(BYTE position, BYTE feature) const {
  const auto it = features_.find({position, feature});
  // A feature that is not in the map reads as 0.
  return it == features_.end() ? 0 : it->second;
}

// nand.bin: records of position (1), row (4), length (4) and the page bytes;
// nand_bad.bin: position (1) and block (4) per bad block.
bool NandArray::Save(const std::filesystem::path& folder, std::string* error) const {
  std::vector<BYTE> bytes;
  for (const auto& [key, page] : pages_) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 9 + page.size());
    bytes[at] = key.first;
    // The row and the length are stored little-endian.
    PutLe(bytes, at + 1, key.second, 4);
    PutLe(bytes, at + 5, page.size(), 4);
    std::copy(page.begin(), page.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 9));
  }
  std::vector<BYTE> bad;
  for (const auto& [position, block] : bad_) {
    const std::size_t at = bad.size();
    bad.resize(at + 5);
    bad[at] = position;
    PutLe(bad, at + 1, block, 4);
  }
  // The pages file is written first, and a failure there skips the bad-block file.
  for (const auto& [name, content] :
       {std::pair{"nand.bin", &bytes}, std::pair{"nand_bad.bin", &bad}}) {
    if (!WriteFileAtomically(folder / name, *content)) {
      *error = "cannot write " + (folder / name).string();
      return false;
    }
  }
  return true;
}

bool NandArray::Load(const std::filesystem::path& folder, std::string* error) {
  const std::filesystem::path pagesFile = folder / "nand.bin";
  const std::filesystem::path badFile = folder / "nand_bad.bin";
  // The load builds into locals, so a failed load leaves the current pages and bad blocks
  // unchanged.
  std::map<std::pair<BYTE, DWORD>, std::vector<BYTE>> pages;
  std::set<std::pair<BYTE, DWORD>> bad;
  // Factory bad blocks are the default, for when no bad-block file gives content.
  for (const auto& factory : geometry_.badBlocks) {
    bad.insert({NandPositionKey(static_cast<BYTE>(factory[0]), static_cast<BYTE>(factory[1]),
                                static_cast<BYTE>(factory[2])),
                factory[3]});
  }
  if (const auto bytes = ReadWholeFile(pagesFile)) {
    for (std::size_t at = 0; at < bytes->size();) {
      // The length is read only when the 9-byte header is complete.
      const std::size_t length = at + 9 <= bytes->size() ? GetLe(*bytes, at + 5, 4) : 0;
      // For example, a 20-byte file whose first record claims 16 bytes fails, since 9 + 16 is more
      // than 20.
      if (at + 9 > bytes->size() || length > bytes->size() - at - 9) {
        *error = pagesFile.string() + ": the page record at byte " + std::to_string(at) +
                 " runs past the end";
        return false;
      }
      const auto first = bytes->begin() + static_cast<std::ptrdiff_t>(at + 9);
      // When two records share a key, the later one wins.
      pages[{(*bytes)[at], static_cast<DWORD>(GetLe(*bytes, at + 1, 4))}] =
          std::vector<BYTE>(first, first + static_cast<std::ptrdiff_t>(length));
      at += 9 + length;
    }
  }
  if (const auto bytes = ReadWholeFile(badFile)) {
    // For example, a 12-byte file is rejected.
    if (bytes->size() % 5 != 0) {
      *error = badFile.string() + ": " + std::to_string(bytes->size()) +
               " bytes are no whole number of 5-byte entries";
      return false;
    }
    // The file replaces the factory list entirely.
    bad.clear();
    for (std::size_t at = 0; at < bytes->size(); at += 5)
      bad.insert({(*bytes)[at], static_cast<DWORD>(GetLe(*bytes, at + 1, 4))});
  }
  pages_ = std::move(pages);
  bad_ = std::move(bad);
  return true;
}

}  // namespace sim::nvme
