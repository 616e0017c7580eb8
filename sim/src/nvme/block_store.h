// The namespace's logical blocks: 512 bytes each, kept sparsely (a block
// never written reads as zeros), with the blocks a host made uncorrectable.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <span>

#include "win/types.h"

namespace sim::nvme {

inline constexpr DWORD kBlockSize = 512;

class BlockStore {
 public:
  explicit BlockStore(ULONGLONG capacityBlocks) : capacity_(capacityBlocks) {}

  [[nodiscard]] ULONGLONG Capacity() const { return capacity_; }
  [[nodiscard]] bool InRange(ULONGLONG lba, ULONGLONG count) const {
    return count <= capacity_ && lba <= capacity_ - count;
  }
  // One block into out (512 bytes).
  void Read(ULONGLONG lba, std::span<BYTE, kBlockSize> out) const;
  void Write(ULONGLONG lba, std::span<const BYTE, kBlockSize> in);
  void Deallocate(ULONGLONG lba, ULONGLONG count);
  void MarkUncorrectable(ULONGLONG lba, ULONGLONG count);
  [[nodiscard]] bool IsUncorrectable(ULONGLONG lba) const { return uncorrectable_.count(lba) != 0; }
  [[nodiscard]] bool IsAllocated(ULONGLONG lba) const { return blocks_.count(lba) != 0; }
  void EraseAll();

  // Sparse file: records of an 8-byte LBA and its 512 bytes; the
  // uncorrectable LBAs in a second file, 8 bytes each.
  [[nodiscard]] bool Save(const std::filesystem::path& folder) const;
  [[nodiscard]] bool Load(const std::filesystem::path& folder);

 private:
  ULONGLONG capacity_;
  std::map<ULONGLONG, std::array<BYTE, kBlockSize>> blocks_;
  std::set<ULONGLONG> uncorrectable_;
};

}  // namespace sim::nvme
