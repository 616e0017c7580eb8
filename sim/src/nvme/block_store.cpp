/*
 * Keeps the namespace's blocks in memory and persists them to a state folder. The mutators only
 * change the maps and set change marks. Save turns those marks into file work: it appends records
 * for written blocks, rewrites the log when blocks went or the log grew too large, and rewrites
 * the uncorrectable list when it changed. Load rebuilds the maps from both files and resets every
 * mark.
 */
#include "block_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/byte_order.h"
#include "common/state_files.h"

namespace sim::nvme {
namespace {

constexpr std::size_t kRecordBytes = 8 + kBlockSize;
constexpr const char* kBlocksFile = "blocks.bin";
constexpr const char* kUncorrectableFile = "uncorrectable.bin";

void PutRecord(std::vector<BYTE>& bytes, ULONGLONG lba, const std::array<BYTE, kBlockSize>& block) {
  const std::size_t at = bytes.size();
  bytes.resize(at + kRecordBytes);
  PutLe(bytes, at, lba, 8);
  std::memcpy(bytes.data() + at + 8, block.data(), kBlockSize);
}

// Appends whole records; false when the file cannot be written or does not
// end on a whole record (a write a process did not finish), which the caller
// then writes anew.
bool Append(const std::filesystem::path& file, std::span<const BYTE> bytes) {
  // Files whose size is no multiple of 520 bytes are refused so records stay aligned; short writes
  // loop, EINTR retries and a zero-byte write counts as failure.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat facts {};
  bool ok = ::fstat(fd, &facts) == 0 && facts.st_size % static_cast<off_t>(kRecordBytes) == 0;
  while (ok && !bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace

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
  // An LBA may be listed more than once here; Save sorts and deduplicates.
  written_.push_back(lba);
  if (uncorrectable_.erase(lba) != 0) badChanged_ = true;
}

void BlockStore::Deallocate(ULONGLONG lba, ULONGLONG count) {
  const auto first = blocks_.lower_bound(lba);
  const auto last = blocks_.lower_bound(lba + count);
  // An appended log cannot express a removed block, so any removal forces a full rewrite.
  if (first != last) rewrite_ = true;
  blocks_.erase(first, last);
  const auto badFirst = uncorrectable_.lower_bound(lba);
  const auto badLast = uncorrectable_.lower_bound(lba + count);
  if (badFirst != badLast) badChanged_ = true;
  uncorrectable_.erase(badFirst, badLast);
}

void BlockStore::MarkUncorrectable(ULONGLONG lba, ULONGLONG count) {
  for (ULONGLONG i = 0; i < count; ++i)
    badChanged_ = uncorrectable_.insert(lba + i).second || badChanged_;
}

void BlockStore::EraseAll() {
  if (!blocks_.empty()) rewrite_ = true;
  if (!uncorrectable_.empty()) badChanged_ = true;
  blocks_.clear();
  uncorrectable_.clear();
}

bool BlockStore::Rewrite(const std::filesystem::path& file, std::string* error) const {
  std::vector<BYTE> bytes;
  bytes.reserve(blocks_.size() * kRecordBytes);
  for (const auto& [lba, block] : blocks_) PutRecord(bytes, lba, block);
  if (WriteFileAtomically(file, bytes)) return true;
  *error = "cannot write " + file.string();
  return false;
}

bool BlockStore::Save(const std::filesystem::path& folder, std::string* error) {
  const std::filesystem::path file = folder / kBlocksFile;
  const ULONGLONG liveBytes = blocks_.size() * kRecordBytes;
  // With 10 live blocks (5200 bytes) and a 5200-byte log, 11 written entries give 10920 bytes,
  // which is not above the 10920 limit, so they are appended; 12 entries give 11440 and force a
  // rewrite.
  if (rewrite_ || logBytes_ + written_.size() * kRecordBytes > 2 * liveBytes + kRecordBytes) {
    if (!Rewrite(file, error)) return false;
    logBytes_ = liveBytes;
  } else if (!written_.empty()) {
    // Each block once, as it stands now.
    std::sort(written_.begin(), written_.end());
    written_.erase(std::unique(written_.begin(), written_.end()), written_.end());
    std::vector<BYTE> bytes;
    bytes.reserve(written_.size() * kRecordBytes);
    for (const ULONGLONG lba : written_) PutRecord(bytes, lba, blocks_.at(lba));
    // When the append fails, as after a partial record, the whole log is written anew.
    if (Append(file, bytes)) {
      logBytes_ += bytes.size();
    } else {
      if (!Rewrite(file, error)) return false;
      logBytes_ = liveBytes;
    }
  }
  if (badChanged_) {
    std::vector<BYTE> bad(uncorrectable_.size() * 8);
    std::size_t at = 0;
    for (const ULONGLONG lba : uncorrectable_) {
      PutLe(bad, at, lba, 8);
      at += 8;
    }
    if (!WriteFileAtomically(folder / kUncorrectableFile, bad)) {
      *error = "cannot write " + (folder / kUncorrectableFile).string();
      return false;
    }
  }
  // Marks clear only after every file is written, so a failed Save leaves Changed() true and the
  // next Save tries again.
  written_.clear();
  rewrite_ = false;
  badChanged_ = false;
  return true;
}

bool BlockStore::Load(const std::filesystem::path& folder, std::string* error) {
  blocks_.clear();
  uncorrectable_.clear();
  written_.clear();
  rewrite_ = false;
  badChanged_ = false;
  logBytes_ = 0;
  const std::filesystem::path file = folder / kBlocksFile;
  if (const auto bytes = ReadWholeFile(file)) {
    // A record cut short at the end is a write a process did not finish:
    // its command never completed.
    const std::size_t whole = bytes->size() / kRecordBytes * kRecordBytes;
    for (std::size_t at = 0; at < whole; at += kRecordBytes) {
      const ULONGLONG lba = GetLe(*bytes, at, 8);
      if (lba >= capacity_) {
        *error = file.string() + ": block " + std::to_string(lba) + " lies beyond the namespace (" +
                 std::to_string(capacity_) + " blocks)";
        return false;
      }
      // A later record of an LBA overwrites an earlier one.
      std::memcpy(blocks_[lba].data(), bytes->data() + at + 8, kBlockSize);
    }
    logBytes_ = whole;
  }
  const std::filesystem::path badFile = folder / kUncorrectableFile;
  if (const auto bad = ReadWholeFile(badFile)) {
    if (bad->size() % 8 != 0) {
      *error = badFile.string() + ": " + std::to_string(bad->size()) +
               " bytes are no whole number of 8-byte LBAs";
      return false;
    }
    for (std::size_t at = 0; at < bad->size(); at += 8) {
      const ULONGLONG lba = GetLe(*bad, at, 8);
      if (lba >= capacity_) {
        *error = badFile.string() + ": block " + std::to_string(lba) + " lies beyond the namespace";
        return false;
      }
      uncorrectable_.insert(lba);
    }
  }
  return true;
}

}  // namespace sim::nvme
