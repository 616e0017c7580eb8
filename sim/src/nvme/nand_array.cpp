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

bool NandArray::Populated(BYTE position) const {
  const BYTE die = position & 3;
  const BYTE ce = (position >> 2) & 7;
  const BYTE channel = (position >> 5) & 7;
  return channel < geometry_.channels && ce < geometry_.cesPerChannel && die < geometry_.diesPerCe;
}

std::array<BYTE, 8> NandArray::Id(BYTE position) const {
  return Populated(position) ? geometry_.id : std::array<BYTE, 8>{};
}

NandArray::Result NandArray::Check(BYTE position, DWORD block) const {
  if (!Populated(position)) return Result::EmptyPosition;
  if (block >= geometry_.blocksPerDie) return Result::OutOfRange;
  if (bad_.count({position, block}) != 0) return Result::BadBlock;
  return Result::Ok;
}

NandArray::Result NandArray::Read(BYTE position, DWORD row, std::span<BYTE> out) const {
  const Result result = Check(position, row / geometry_.pagesPerBlock);
  if (result != Result::Ok) return result;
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
  auto& page = pages_[{position, row}];
  if (page.size() < in.size()) page.resize(in.size(), 0xFF);
  for (std::size_t i = 0; i < in.size(); ++i) page[i] &= in[i];
  return Result::Ok;
}

NandArray::Result NandArray::Erase(BYTE position, DWORD firstBlock, DWORD blocks) {
  if (!Populated(position)) return Result::EmptyPosition;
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
    pages_.erase(pages_.lower_bound({position, firstRow}),
                 pages_.lower_bound({position, firstRow + geometry_.pagesPerBlock}));
  }
  return result;
}

void NandArray::EraseAll() { pages_.clear(); }

DWORD NandArray::Feature(BYTE position, BYTE feature) const {
  const auto it = features_.find({position, feature});
  return it == features_.end() ? 0 : it->second;
}

// nand.bin: records of position (1), row (4), length (4) and the page bytes;
// nand_bad.bin: position (1) and block (4) per bad block.
bool NandArray::Save(const std::filesystem::path& folder) const {
  std::vector<BYTE> bytes;
  for (const auto& [key, page] : pages_) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 9 + page.size());
    bytes[at] = key.first;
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
  return WriteFileAtomically(folder / "nand.bin", bytes) &&
         WriteFileAtomically(folder / "nand_bad.bin", bad);
}

bool NandArray::Load(const std::filesystem::path& folder) {
  const auto bytes = ReadWholeFile(folder / "nand.bin");
  const auto bad = ReadWholeFile(folder / "nand_bad.bin");
  if (!bytes || !bad) return false;
  pages_.clear();
  for (std::size_t at = 0; at + 9 <= bytes->size();) {
    const std::size_t length = GetLe(*bytes, at + 5, 4);
    if (length > bytes->size() - at - 9) break;
    const auto first = bytes->begin() + static_cast<std::ptrdiff_t>(at + 9);
    pages_[{(*bytes)[at], static_cast<DWORD>(GetLe(*bytes, at + 1, 4))}] =
        std::vector<BYTE>(first, first + static_cast<std::ptrdiff_t>(length));
    at += 9 + length;
  }
  bad_.clear();
  for (std::size_t at = 0; at + 5 <= bad->size(); at += 5) {
    bad_.insert({(*bad)[at], static_cast<DWORD>(GetLe(*bad, at + 1, 4))});
  }
  return true;
}

}  // namespace sim::nvme
