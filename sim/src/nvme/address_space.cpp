/*
 * Serves reads and writes of the controller's address space by splitting each access into pieces,
 * one per region in map order. Each piece goes to the register file, the NOR image or the sparse
 * RAM pages. Coverage is checked before any byte moves, and a write touching a locked NOR is
 * refused whole. RAM writes record their page numbers, so the state folder can save only what
 * changed, until TakeRamMarks resets those marks.
 */
#include "address_space.h"

#include <algorithm>
#include <cstring>

namespace sim::nvme {

// Clearing an empty RAM leaves the marks as they are; otherwise every page is gone, so the written
// list is dropped and the cleared mark set.
void AddressSpace::ClearRam() {
  if (ram_.empty()) return;
  ram_.clear();
  writtenRam_.clear();
  ramCleared_ = true;
}

// The restored pages already match the state folder, so they are not reported as changes.
void AddressSpace::RestoreRam(RamPages pages) {
  ram_ = std::move(pages);
  TakeRamMarks();
}

void AddressSpace::TakeRamMarks() {
  writtenRam_.clear();
  ramCleared_ = false;
}

// List order decides, so an overlay listed first wins; the subtraction form avoids overflow near
// the top of the 32-bit space.
const Region* AddressSpace::Find(DWORD address) const {
  for (const Region& region : family_.regions) {
    if (address >= region.base && address - region.base < region.size) return &region;
  }
  return nullptr;
}

std::size_t AddressSpace::PieceLength(DWORD address, std::size_t size, const Region& region) const {
  // With region A at 0x1000 of size 0x1000 listed after B at 0x1800, reading 0x800 bytes at 0x1400
  // finds A. The limit is min(0x800, 0xC00) = 0x800, which B cuts to 0x400. The next piece, at
  // 0x1800, goes to B.
  ULONGLONG limit = std::min<ULONGLONG>(size, region.base + (region.size - 1ULL) - address + 1ULL);
  // A region listed before this one overlays it from where it starts.
  for (const Region& earlier : family_.regions) {
    if (&earlier == &region) break;
    if (earlier.base > address && earlier.base - address < limit) limit = earlier.base - address;
  }
  return static_cast<std::size_t>(limit);
}

bool AddressSpace::Covered(DWORD address, std::size_t size) const {
  // Rejects any access running past 0xFFFFFFFF, then jumps from region end to region end; one gap
  // fails the whole access.
  if (size > 0x100000000ULL - address) return false;
  ULONGLONG at = address;
  const ULONGLONG end = static_cast<ULONGLONG>(address) + size;
  while (at < end) {
    const Region* region = Find(static_cast<DWORD>(at));
    if (region == nullptr) return false;
    at = static_cast<ULONGLONG>(region->base) + region->size;
  }
  return true;
}

bool AddressSpace::Read(DWORD address, std::span<BYTE> out) {
  if (!Covered(address, out.size())) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    const DWORD at = address + static_cast<DWORD>(done);
    const Region* region = Find(at);
    const std::size_t inRegion = PieceLength(at, out.size() - done, *region);
    auto piece = out.subspan(done, inRegion);
    switch (region->kind) {
      case RegionKind::Registers: ReadRegisters(at, piece); break;
      case RegionKind::Nor: {
        const std::size_t offset = region->target + (at - region->base);
        for (std::size_t i = 0; i < piece.size(); ++i) {
          // NOR bytes beyond the image read as 0xFF, and RAM pages never written read as zero.
          piece[i] = offset + i < nor_.size() ? nor_[offset + i] : BYTE{0xFF};
        }
        break;
      }
      case RegionKind::Ram:
        for (std::size_t i = 0; i < piece.size(); ++i) {
          const DWORD byteAddress = at + static_cast<DWORD>(i);
          const auto page = ram_.find(byteAddress / kPage);
          piece[i] = page == ram_.end() ? BYTE{0} : page->second[byteAddress % kPage];
        }
        break;
    }
    done += inRegion;
  }
  return true;
}

bool AddressSpace::Write(DWORD address, std::span<const BYTE> in) {
  if (!Covered(address, in.size())) return false;
  // A locked NOR refuses the whole write before anything changes.
  for (std::size_t done = 0; done < in.size();) {
    const Region* region = Find(address + static_cast<DWORD>(done));
    if (region->kind == RegionKind::Nor && norLocked_) return false;
    done += region->base + (region->size - 1) - (address + done) + 1ULL;
  }
  std::size_t done = 0;
  while (done < in.size()) {
    const DWORD at = address + static_cast<DWORD>(done);
    const Region* region = Find(at);
    const std::size_t inRegion = PieceLength(at, in.size() - done, *region);
    const auto piece = in.subspan(done, inRegion);
    switch (region->kind) {
      case RegionKind::Registers: WriteRegisters(at, piece); break;
      case RegionKind::Nor: {
        const std::size_t offset = region->target + (at - region->base);
        // Bytes past the NOR image's end are dropped, and only what was copied is noted as
        // changed.
        const std::size_t length =
            offset < nor_.size() ? std::min(piece.size(), nor_.size() - offset) : 0;
        std::copy_n(piece.begin(), length, nor_.begin() + static_cast<std::ptrdiff_t>(offset));
        norChanged_.Note(offset, length);
        break;
      }
      case RegionKind::Ram:
        for (std::size_t i = 0; i < piece.size();) {
          const DWORD byteAddress = at + static_cast<DWORD>(i);
          const DWORD number = byteAddress / kPage;
          auto [page, added] = ram_.try_emplace(number);
          if (added) page->second.fill(0);
          const std::size_t offset = byteAddress % kPage;
          // Each step stops at the page end, so a write crossing pages touches each page once.
          const std::size_t length = std::min(piece.size() - i, kPage - offset);
          std::memcpy(page->second.data() + offset, piece.data() + i, length);
          MarkWritten(number);
          i += length;
        }
        break;
    }
    done += inRegion;
  }
  return true;
}

void AddressSpace::MarkWritten(DWORD page) {
  // Writes run upwards: the page is mostly the last one marked, or after it.
  if (!writtenRam_.empty() && writtenRam_.back() == page) return;
  const auto at = std::lower_bound(writtenRam_.begin(), writtenRam_.end(), page);
  if (at == writtenRam_.end() || *at != page) writtenRam_.insert(at, page);
}

// Registers are 32-bit words: a partial word is read whole and the bytes
// asked for are taken from it; a partial write merges into the current word.
void AddressSpace::ReadRegisters(DWORD address, std::span<BYTE> out) {
  for (std::size_t i = 0; i < out.size();) {
    const DWORD at = address + static_cast<DWORD>(i);
    // Three bytes at 0x102 take bytes 2 and 3 of the word at 0x100, low byte first, then byte 0 of
    // the word at 0x104.
    const DWORD word = registers_.Read(at & ~3u);
    const std::size_t first = at & 3u;
    for (std::size_t b = first; b < 4 && i < out.size(); ++b, ++i)
      out[i] = static_cast<BYTE>(word >> (8 * b));
  }
}

void AddressSpace::WriteRegisters(DWORD address, std::span<const BYTE> in) {
  for (std::size_t i = 0; i < in.size();) {
    const DWORD at = address + static_cast<DWORD>(i);
    const std::size_t first = at & 3u;
    // A whole aligned word is written without reading; a partial one starts from the current value
    // so untouched bytes keep it.
    DWORD word = (first == 0 && in.size() - i >= 4) ? 0 : registers_.Read(at & ~3u);
    for (std::size_t b = first; b < 4 && i < in.size(); ++b, ++i) {
      word = (word & ~(0xFFu << (8 * b))) | (static_cast<DWORD>(in[i]) << (8 * b));
    }
    // A locked NOR keeps the QC1300 line's SPI controller running the boot
    // code: its enable bit does not clear.
    if ((at & ~3u) == kRegSpicEnable && norLocked_ && family_.norReleaseInitCode != 0) word |= 1;
    registers_.Write(at & ~3u, word);
  }
}

}  // namespace sim::nvme
