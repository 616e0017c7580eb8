#include "block_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/byte_order.h"
#include "common/state_files.h"

namespace sim::nvme {

void BlockStore::Read(ULONGLONG lba, std::span<BYTE, kBlockSize> out) const {
  const auto it = blocks_.find(lba);
  if (it == blocks_.end()) {
    std::fill(out.begin(), out.end(), BYTE{0});
  } else {
    std::copy(it->second.begin(), it->second.end(), out.begin());
  }
}

void BlockStore::Write(ULONGLONG lba, std::span<const BYTE, kBlockSize> in) {
  auto& block = blocks_[lba];
  std::copy(in.begin(), in.end(), block.begin());
  uncorrectable_.erase(lba);
}

void BlockStore::Deallocate(ULONGLONG lba, ULONGLONG count) {
  blocks_.erase(blocks_.lower_bound(lba), blocks_.lower_bound(lba + count));
  uncorrectable_.erase(uncorrectable_.lower_bound(lba), uncorrectable_.lower_bound(lba + count));
}

void BlockStore::MarkUncorrectable(ULONGLONG lba, ULONGLONG count) {
  for (ULONGLONG i = 0; i < count; ++i) uncorrectable_.insert(lba + i);
}

void BlockStore::EraseAll() {
  blocks_.clear();
  uncorrectable_.clear();
}

bool BlockStore::Save(const std::filesystem::path& folder) const {
  std::vector<BYTE> bytes;
  bytes.reserve(blocks_.size() * (8 + kBlockSize));
  for (const auto& [lba, block] : blocks_) {
    const std::size_t at = bytes.size();
    bytes.resize(at + 8 + kBlockSize);
    PutLe(bytes, at, lba, 8);
    std::memcpy(bytes.data() + at + 8, block.data(), kBlockSize);
  }
  std::vector<BYTE> bad(uncorrectable_.size() * 8);
  std::size_t at = 0;
  for (const ULONGLONG lba : uncorrectable_) {
    PutLe(bad, at, lba, 8);
    at += 8;
  }
  return WriteFileAtomically(folder / "blocks.bin", bytes) &&
         WriteFileAtomically(folder / "uncorrectable.bin", bad);
}

bool BlockStore::Load(const std::filesystem::path& folder) {
  const auto bytes = ReadWholeFile(folder / "blocks.bin");
  if (!bytes) return false;
  blocks_.clear();
  for (std::size_t at = 0; at + 8 + kBlockSize <= bytes->size(); at += 8 + kBlockSize) {
    const ULONGLONG lba = GetLe(*bytes, at, 8);
    if (lba >= capacity_) continue;
    auto& block = blocks_[lba];
    std::memcpy(block.data(), bytes->data() + at + 8, kBlockSize);
  }
  uncorrectable_.clear();
  if (const auto bad = ReadWholeFile(folder / "uncorrectable.bin")) {
    for (std::size_t at = 0; at + 8 <= bad->size(); at += 8)
      uncorrectable_.insert(GetLe(*bad, at, 8));
  }
  return true;
}

}  // namespace sim::nvme
