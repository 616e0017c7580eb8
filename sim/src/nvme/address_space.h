// The controller's 32-bit address space as the family's map lays it out:
// registers, views of the SPI NOR flash and volatile RAM. Every access is
// checked against the map; a byte outside it fails the whole access.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "register_file.h"
#include "sim/nvme/family.h"
#include "state/state_bytes.h"
#include "win/types.h"

namespace sim::nvme {

class AddressSpace {
 public:
  // A write to the NOR window notes what it changed in `norChanged`.
  AddressSpace(const FamilyInfo& family, std::vector<BYTE>& nor, ChangedRange& norChanged,
               RegisterFile& registers, const bool& norLocked)
      : family_(family),
        nor_(nor),
        norChanged_(norChanged),
        registers_(registers),
        norLocked_(norLocked) {}

  static constexpr DWORD kPage = 4096;
  using RamPages = std::map<DWORD, std::array<BYTE, kPage>>;  // by page number

  [[nodiscard]] bool Read(DWORD address, std::span<BYTE> out);
  [[nodiscard]] bool Write(DWORD address, std::span<const BYTE> in);
  void ClearRam();

  // The RAM's written pages, for the state folder, with the marks of what
  // changed since they were last taken: whether the RAM was cleared, and
  // the pages written (in order, each once). Restoring the pages takes the
  // marks: what was restored is what the state folder holds.
  [[nodiscard]] const RamPages& Ram() const { return ram_; }
  void RestoreRam(RamPages pages);
  [[nodiscard]] bool RamCleared() const { return ramCleared_; }
  [[nodiscard]] const std::vector<DWORD>& WrittenRamPages() const { return writtenRam_; }
  void TakeRamMarks();

 private:
  // The first region of the map that holds the address: the map lists an
  // overlay before the region it lies in.
  [[nodiscard]] const Region* Find(DWORD address) const;
  // How much of `size` bytes from `address` the region serves in one piece:
  // up to its end, or to where a region listed before it begins.
  [[nodiscard]] std::size_t PieceLength(DWORD address, std::size_t size,
                                        const Region& region) const;
  [[nodiscard]] bool Covered(DWORD address, std::size_t size) const;
  void ReadRegisters(DWORD address, std::span<BYTE> out);
  void WriteRegisters(DWORD address, std::span<const BYTE> in);
  void MarkWritten(DWORD page);

  const FamilyInfo& family_;
  std::vector<BYTE>& nor_;
  ChangedRange& norChanged_;
  RegisterFile& registers_;
  const bool& norLocked_;
  RamPages ram_;  // sparse, zero when absent
  bool ramCleared_ = false;
  std::vector<DWORD> writtenRam_;  // sorted page numbers: bounded by the pages there are
};

}  // namespace sim::nvme
