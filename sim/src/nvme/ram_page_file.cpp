/*
 * Keeps an address space's RAM pages in ram_pages.bin, a file of groups. Each group is one
 * directory page of 4-byte entries followed by the data pages those entries name. An entry holds
 * the RAM page number plus one, and zero marks an unused slot. A page keeps its slot once written,
 * so Save rewrites only the pages written since, adding new ones at the next free slot. Load must
 * run first: it opens the file, fills the pages and records every page's slot. When only the older
 * ram.bin exists, Load reads it and the next Save writes the whole new file, then removes the old
 * one.
 */
#include "ram_page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/byte_order.h"
#include "common/state_files.h"
#include "state_parts.h"

namespace sim::nvme {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPage = AddressSpace::kPage;
constexpr std::size_t kEntryBytes = 4;
// The static_asserts below fix the page at 4096 bytes, so each directory lists 1024 slots and a
// group spans 1025 pages.
constexpr std::size_t kSlotsPerGroup = kPage / kEntryBytes;
constexpr std::size_t kGroupPages = 1 + kSlotsPerGroup;
// A ram.bin record is a 4-byte page number followed by the page.
constexpr std::size_t kOldRecordBytes = 4 + kPage;
constexpr DWORD kRamPageNumbers = 0x100000;  // 4 GiB of address space in pages

// Gives the byte offset of a slot's directory entry; slot 3 is entry 3 of group 0, at byte 12.
constexpr std::size_t EntryOffset(std::size_t slot) {
  return slot / kSlotsPerGroup * kGroupPages * kPage + slot % kSlotsPerGroup * kEntryBytes;
}
// Gives the byte offset of a slot's data page, which sits past its group's directory page; slot 5
// is at page 6.
constexpr std::size_t SlotOffset(std::size_t slot) {
  return (slot / kSlotsPerGroup * kGroupPages + 1 + slot % kSlotsPerGroup) * kPage;
}
static_assert(EntryOffset(1025) == kGroupPages * kPage + 4);
static_assert(SlotOffset(1023) == 1024 * kPage && SlotOffset(1024) == 1026 * kPage);

// Fills the pages of `run` from the file's consecutive pages from `offset`.
bool ReadPages(int fd, std::span<const iovec> run, std::size_t offset) {
  if (run.empty()) return true;
  ssize_t got = 0;
  // The call is retried when a signal interrupts it.
  do {
    got = ::preadv(fd, run.data(), static_cast<int>(run.size()), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  // The whole run must arrive; a short read counts as failure.
  return got == static_cast<ssize_t>(run.size() * kPage);
}

}  // namespace

RamPageFile::RamPageFile(const fs::path& folder)
    : file_(folder / "ram_pages.bin"), oldFile_(folder / "ram.bin") {}

void RamPageFile::Forget() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RamPageFile::Load(AddressSpace::RamPages& pages, std::string* error) {
  Forget();  // another process may have removed the file or made a new one
  slots_.clear();
  nextSlot_ = 0;
  oldLayout_ = false;
  // Everything from an earlier load is dropped first, so a load that fails leaves pages partly
  // filled.
  pages.clear();
  // Kept open for the writes that follow: from the load on, the state is
  // held against every other writer.
  fd_ = ::open(file_.c_str(), O_RDWR | O_CLOEXEC);
  // With no new file, the old layout is read instead, and fd_ stays -1 until the first page write
  // creates the file.
  if (fd_ < 0 && errno == ENOENT) return LoadOldLayout(pages, error);
  const auto unreadable = [&] { return FileFault(file_, "cannot be read", error); };
  struct stat facts {};
  if (fd_ < 0 || ::fstat(fd_, &facts) != 0) return unreadable();
  const auto size = static_cast<std::size_t>(facts.st_size);
  if (size % kPage != 0) {
    return FileFault(file_, std::to_string(size) + " bytes are no whole number of pages", error);
  }
  // Each group's directory, then the listed pages straight into their
  // place, one read per run of listed slots.
  std::array<BYTE, kPage> directory{};
  std::array<iovec, kSlotsPerGroup> run{};
  std::size_t runFirst = 0;
  std::size_t runLength = 0;
  // Reads the pending run of consecutive listed slots with one preadv call and empties it; an
  // empty run reads nothing.
  const auto readRun = [&] {
    const bool whole = ReadPages(fd_, std::span(run).first(runLength), SlotOffset(runFirst));
    runLength = 0;
    return whole;
  };
  // The size is a whole number of pages, so any directory page that starts inside the file lies
  // wholly inside it.
  for (std::size_t first = 0; EntryOffset(first) < size; first += kSlotsPerGroup) {
    if (!ReadAllAt(fd_, directory, EntryOffset(first))) return unreadable();
    for (std::size_t k = 0; k < kSlotsPerGroup; ++k) {
      const auto entry = static_cast<DWORD>(GetLe(directory, k * kEntryBytes, kEntryBytes));
      // An unused slot ends the current run, since a single preadv needs consecutive slots in the
      // file.
      if (entry == 0) {
        if (!readRun()) return unreadable();
        continue;
      }
      const std::size_t slot = first + k;
      const DWORD number = entry - 1;
      if (number >= kRamPageNumbers) {
        return FileFault(file_,
                         "slot " + std::to_string(slot) + " names page " + std::to_string(number) +
                             ", beyond the RAM",
                         error);
      }
      if (SlotOffset(slot) + kPage > size) {
        return FileFault(file_, "slot " + std::to_string(slot) + " lies beyond the file's end",
                         error);
      }
      // A page number listed in two slots makes the file invalid.
      if (!slots_.emplace(number, slot).second) {
        return FileFault(file_, "page " + std::to_string(number) + " is in two slots", error);
      }
      if (runLength == 0) runFirst = slot;
      // pages[number] creates the page, and the run points preadv straight into its storage.
      run[runLength++] = {pages[number].data(), kPage};
      // New pages go after the highest listed slot; unused slots before it stay unused.
      nextSlot_ = slot + 1;
    }
    if (!readRun()) return unreadable();
  }
  return true;
}

bool RamPageFile::LoadOldLayout(AddressSpace::RamPages& pages, std::string* error) {
  const auto bytes = ReadWholeFile(oldFile_);
  // With neither file present, nothing was saved and the RAM loads empty.
  if (!bytes) return true;
  if (bytes->size() % kOldRecordBytes != 0) {
    return FileFault(oldFile_,
                     std::to_string(bytes->size()) + " bytes are no whole number of pages", error);
  }
  for (std::size_t at = 0; at < bytes->size(); at += kOldRecordBytes) {
    // A later record for the same page number overwrites an earlier one.
    auto& page = pages[static_cast<DWORD>(GetLe(*bytes, at, 4))];
    std::memcpy(page.data(), bytes->data() + at + 4, kPage);
  }
  oldLayout_ = true;
  return true;
}

bool RamPageFile::Save(const AddressSpace& space, std::string* error) {
  // The full new file is written before ram.bin is removed, so a failed write leaves the old file
  // in place.
  if (oldLayout_) {
    if (!WriteWhole(space.Ram(), error) || !Remove(oldFile_, error)) return false;
    oldLayout_ = false;
    return true;
  }
  // After the RAM is cleared, the file is removed and slots are numbered afresh, so the written
  // pages fill from slot 0.
  if (space.RamCleared()) {
    Forget();
    slots_.clear();
    nextSlot_ = 0;
    if (!Remove(file_, error)) return false;
  }
  for (const DWORD number : space.WrittenRamPages()) {
    if (!WritePage(number, space.Ram(), error)) return false;
  }
  return true;
}

bool RamPageFile::WritePage(DWORD number, const AddressSpace::RamPages& pages, std::string* error) {
  const auto page = pages.find(number);
  if (page == pages.end()) return true;  // cleared after it was written
  // The file is created at the first write if Load found none.
  if (fd_ < 0) fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // A known page reuses its slot; a new page takes nextSlot_, which advances only if both writes
  // succeed.
  const auto [slot, added] = slots_.try_emplace(number, nextSlot_);
  std::array<BYTE, kEntryBytes> entry{};
  PutLe(entry, 0, number + 1ULL, kEntryBytes);
  // The bytes first, then the entry that names them.
  if (fd_ < 0 || !WriteAllAt(fd_, page->second, SlotOffset(slot->second)) ||
      (added && !WriteAllAt(fd_, entry, EntryOffset(slot->second)))) {
    // A failed new slot is forgotten, so the next attempt reuses the same slot number.
    if (added) slots_.erase(slot);
    *error = "cannot write " + file_.string();
    return false;
  }
  if (added) ++nextSlot_;
  return true;
}

bool RamPageFile::WriteWhole(const AddressSpace::RamPages& pages, std::string* error) {
  Forget();
  slots_.clear();
  nextSlot_ = 0;
  std::vector<BYTE> bytes;
  // Pages take slots from 0 in the container's order, and the file is built in memory and then
  // written atomically.
  for (const auto& [number, page] : pages) {
    const std::size_t slot = nextSlot_++;
    bytes.resize(SlotOffset(slot) + kPage);
    PutLe(bytes, EntryOffset(slot), number + 1ULL, kEntryBytes);
    std::memcpy(bytes.data() + SlotOffset(slot), page.data(), kPage);
    slots_.emplace(number, slot);
  }
  if (WriteFileAtomically(file_, bytes)) return true;
  *error = "cannot write " + file_.string();
  return false;
}

bool RamPageFile::Remove(const fs::path& file, std::string* error) {
  std::error_code ec;
  fs::remove(file, ec);
  // A file that does not exist is not an error, since fs::remove reports none for it.
  return !ec || FileFault(file, "cannot remove: " + ec.message(), error);
}

}  // namespace sim::nvme
