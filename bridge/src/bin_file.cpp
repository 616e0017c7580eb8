/*
 * Reads and checks a bridge firmware file. Check opens it, copies the head's first 96 bytes into
 * UpdateState, checks the stored CRC range, the boot tag and the image size against the flash map,
 * then fills in the six range fields. read_bin_fwsig turns Check's exceptions into a log line and
 * -1. bin_targets reads the file the same way, then matches its tag and target against the chip's
 * series through two rule tables. bin_file_size only seeks to the end.
 */
#include "bin_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bridge_log.h"
#include "bridge_tables.h"
#include "crc32.h"
#include "format_text.h"
#include "ic_series.h"

namespace {

constexpr std::size_t kHeadBytes = 4096;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenForRead(const std::string& path) {
  FILE* file = nullptr;
  // An empty File means the open failed; unique_ptr never calls FileCloser on a null pointer, so
  // no fclose(nullptr) happens.
  if (fopen_s(&file, path.c_str(), "rb") != 0) return File();
  return File(file);
}

// In 64 bits: ftell's long would not hold a file of 2 GiB or more.
uint64_t SizeOf(FILE* file) {
  if (_fseeki64(file, 0, SEEK_END) != 0) return 0;
  const __int64 size = _ftelli64(file);
  // The rewind lets Check's head read start at offset 0.
  std::rewind(file);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

// The CRC-32 of `length` bytes from `offset`, 4096 bytes a read; `covered`
// counts what was read before the stream ended.
uint32_t RangeCrc(FILE* file, uint32_t offset, uint32_t length, uint32_t& covered) {
  covered = 0;
  if (_fseeki64(file, offset, SEEK_SET) != 0) return 0;
  std::vector<unsigned char> buffer(kHeadBytes);
  uint32_t crc = 0;
  // A length of 10000 reads 4096, 4096, then 1808 bytes, chaining each chunk's CRC into the next
  // call.
  while (covered < length) {
    const std::size_t want = std::min<std::size_t>(kHeadBytes, length - covered);
    const std::size_t got = std::fread(buffer.data(), 1, want, file);
    crc = calc_crc32(buffer.data(), got, crc);
    covered += static_cast<uint32_t>(got);
    if (got != want) break;
  }
  return crc;
}

void Check(const std::string& path, UpdateState& state) {
  File file = OpenForRead(path);
  if (!file) {
    // Only an open failure zeroes `state`; later throws leave whatever the memcpy put there.
    std::memset(&state, 0, sizeof state);
    throw std::runtime_error("Unable to open binfile for read.");
  }
  const uint64_t size = SizeOf(file.get());
  unsigned char head[kHeadBytes];
  // A file under 4096 bytes fails here, before the size check.
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head)
    throw std::runtime_error("Read binfile failed.");
  std::memcpy(&state, head, sizeof state);
  // SizeOf gives 0 when its seek fails, so such a file is also reported as too small.
  if (size <= kConfBytes) throw std::runtime_error("Binfile too small.");
  if (state.crc_length == 0) throw std::runtime_error("CRC range invalid.");
  // A range running past the file's end is checked over what the file
  // holds: its CRC names how far the reading got.
  uint32_t covered = 0;
  const uint32_t crc = RangeCrc(file.get(), state.crc_offset, state.crc_length, covered);
  if (crc != state.CRC32) {
    throw std::runtime_error(format_text(
        "CRC Error: when reading %u. CRC Error: chkCRCval = %u. CRC Error: fwsig.CRC32 = %u",
        covered, crc, state.CRC32));
  }
  // Part of the range was never read: a match over the rest proves nothing.
  if (covered != state.crc_length) throw std::runtime_error("CRC range invalid.");
  // A 0x20000-byte file holds a 0x1C000-byte image.
  const uint64_t imageBytes = size - kConfBytes;
  if (state.sig != kTagFlash && state.sig != kTagGolden)
    throw std::runtime_error("Signature is neither Flash nor Golden.");
  // The golden image may take 0xD000 bytes (0xAC013000 to 0xAC020000); the flash image may take
  // 0x60000 (to 0xAC080000), so the cast below always fits.
  if (state.sig == kTagGolden && imageBytes > kGoldenImageMaxBytes)
    throw std::runtime_error("Golden image too large.");
  if (state.sig == kTagFlash && imageBytes > kFlashImageMaxBytes)
    throw std::runtime_error("Flash image too large.");
  state.conf_length = kConfBytes;
  state.img_bin_offset = kConfBytes;
  state.img_length = static_cast<uint32_t>(imageBytes);
  state.conf_bin_offset = 0;
  state.conf_flash_addr = kConfFlashAddress;
  state.img_flash_addr = state.sig == kTagGolden ? kGoldenImageAddress : kFlashImageAddress;
}

struct TargetRule {
  std::vector<uint32_t> sig, variant, targetChip, chip, rev, pkg;  // the sixth list is always empty
};

// An empty list accepts any value.
bool In(const std::vector<uint32_t>& list, uint32_t value) {
  return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
}

const std::vector<TargetRule>& FlashRules() {
  static const std::vector<TargetRule> rules = {
      {{kTagFlash}, {1}, {1, 2}, {0xA001}, {0, 1}, {0}},
      {{kTagFlash}, {0}, {1, 2}, {0xA001}, {0, 1}, {}},
      {{kTagFlash}, {0}, {3}, {0xA001}, {2, 3}, {}},
      {{kTagFlash}, {0}, {17, 18}, {0xA002}, {0, 1}, {}},
  };
  return rules;
}

const std::vector<TargetRule>& GoldenRules() {
  static const std::vector<TargetRule> rules = {
      {{kTagGolden}, {}, {1, 2}, {0xA001}, {0, 1}, {}},
      {{kTagGolden}, {}, {3}, {0xA001}, {2, 3}, {}},
      {{kTagGolden}, {}, {17, 18}, {0xA002}, {0, 1}, {}},
  };
  return rules;
}

}  // namespace

int read_bin_fwsig(const std::string& path, UpdateState& state) {
  try {
    Check(path, state);
    return 0;
  } catch (const std::exception& failure) {
    BRIDGE_LOG(kLogCritical, "%s", failure.what());
    return -1;
  }
}

bool bin_targets(const std::string& path, const ICSeries& series, bool golden) {
  UpdateState state{};
  if (read_bin_fwsig(path, state) != 0) return false;
  const ICSeriesInfo info = series.get_info();
  // A series of 0 matches on the tag alone, without consulting the rule tables.
  if (info.series == 0 &&
      ((state.sig == kTagGolden && golden) || (state.sig == kTagFlash && !golden))) {
    return true;
  }
  // Each rule's sig list repeats its table's tag, so a golden file never matches a flash rule, and
  // a flash file never matches a golden rule.
  for (const TargetRule& rule : golden ? GoldenRules() : FlashRules()) {
    if (In(rule.sig, state.sig) && In(rule.variant, state.target_variant) &&
        In(rule.targetChip, state.target_chip) && In(rule.chip, info.chip) &&
        In(rule.rev, info.rev) && In(rule.pkg, info.pkg)) {
      return true;
    }
  }
  return false;
}

uint32_t bin_file_size(const std::string& path) {
  File file = OpenForRead(path);
  if (!file || _fseeki64(file.get(), 0, SEEK_END) != 0) return kNoBinFile;
  const __int64 size = _ftelli64(file.get());
  // A size of exactly 0xFFFFFFFF is also refused, so the sentinel never doubles as a real size.
  return size < 0 || size >= __int64{kNoBinFile} ? kNoBinFile : static_cast<uint32_t>(size);
}
