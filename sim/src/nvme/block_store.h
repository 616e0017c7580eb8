// The namespace's logical blocks: 512 bytes each, kept sparsely (a block
// never written reads as zeros), with the blocks a host made uncorrectable.
//
// In the state folder blocks.bin is a log of records (an 8-byte LBA and the
// block's 512 bytes) in which a later record of an LBA replaces an earlier
// one, so a write appends only the blocks it wrote; uncorrectable.bin holds
// the uncorrectable LBAs, 8 bytes each.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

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

  // Whether anything changed since the last Load or Save.
  [[nodiscard]] bool Changed() const { return !written_.empty() || rewrite_ || badChanged_; }
  // Writes what changed: the blocks written since appended to the log, or
  // the log anew after blocks went (or when it has grown to twice what it
  // holds). False with the file in *error when it cannot be written.
  [[nodiscard]] bool Save(const std::filesystem::path& folder, std::string* error);
  // Reads both files (none: no block written). False with the file and its
  // fault in *error when one is no such log (an LBA beyond the namespace, a
  // size that is no whole number of entries).
  [[nodiscard]] bool Load(const std::filesystem::path& folder, std::string* error);

 private:
  [[nodiscard]] bool Rewrite(const std::filesystem::path& file, std::string* error) const;

  ULONGLONG capacity_;
  std::map<ULONGLONG, std::array<BYTE, kBlockSize>> blocks_;
  std::set<ULONGLONG> uncorrectable_;
  std::vector<ULONGLONG> written_;  // LBAs written since the last Load or Save
  bool rewrite_ = false;            // blocks went: the log is written anew
  bool badChanged_ = false;
  ULONGLONG logBytes_ = 0;  // the size of blocks.bin as this process left or found it
};

}  // namespace sim::nvme
