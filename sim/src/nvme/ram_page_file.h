// ram_pages.bin: the controller's written RAM pages, laid out so that a
// request that writes RAM writes only the pages it changed, in place.
//
// The file is a run of groups of 1025 file pages (4096 bytes each):
//   page 0 of a group   its directory: 1024 entries of 4 bytes, little-endian,
//                       one per slot: the RAM page number + 1, or 0 for a
//                       slot not in use (a directory not written yet, a hole
//                       of zeros, lists no slot)
//   page 1 + k          slot k of the group: that RAM page's 4096 bytes
// Slot s lies in group s / 1024. Slots are given in order, and a RAM page
// keeps its slot until the RAM is cleared, which removes the file.
//
// What a reader finds after a writer was killed in the middle of a request:
// every write is one page-aligned page of a slot or one aligned 4-byte
// entry, which the kernel copies whole, so each page and entry is the old
// or the new one, never a mix. A new page's bytes go into its slot before
// its entry names it, so a page that the dead request added is either
// listed with its bytes or not listed at all (its slot is given again).
// No write touches another page's slot or entry: a torn write, should the
// host itself go down in the middle of one, spoils at most the page being
// written, never the others.
//
// The layout before this one, ram.bin (per written page its number, 4
// bytes, and its 4096 bytes), is still read: the first save after it
// writes the whole new file at once and removes the old one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "address_space.h"

namespace sim::nvme {

class RamPageFile {
 public:
  explicit RamPageFile(const std::filesystem::path& folder);
  ~RamPageFile() { Forget(); }
  RamPageFile(const RamPageFile&) = delete;
  RamPageFile& operator=(const RamPageFile&) = delete;

  // Reads the pages the folder holds (none when it holds no RAM file).
  [[nodiscard]] bool Load(AddressSpace::RamPages& pages, std::string* error);
  // Writes what changed since the marks were last taken: removes the file
  // when the RAM was cleared, then writes each page written since into its
  // slot. False with the file in *error when it cannot be written.
  [[nodiscard]] bool Save(const AddressSpace& space, std::string* error);

 private:
  [[nodiscard]] bool LoadOldLayout(AddressSpace::RamPages& pages, std::string* error);
  [[nodiscard]] bool Remove(const std::filesystem::path& file, std::string* error);
  // The whole file from the pages, replacing any there atomically.
  [[nodiscard]] bool WriteWhole(const AddressSpace::RamPages& pages, std::string* error);
  [[nodiscard]] bool WritePage(DWORD number, const AddressSpace::RamPages& pages,
                               std::string* error);
  void Forget();

  std::filesystem::path file_;
  std::filesystem::path oldFile_;
  bool oldLayout_ = false;                        // what was loaded came from the old file
  int fd_ = -1;                                   // the file, open for the next write
  std::unordered_map<DWORD, std::size_t> slots_;  // RAM page number -> slot
  std::size_t nextSlot_ = 0;
};

}  // namespace sim::nvme
