// The bridge firmware update: flash writes verified by read-back, the
// complete update of a bin file, writes by file offset into the object's
// target, the boot signature, the golden header comparison and the restart
// that waits for the bridge to come back.
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bridge_log.h"
#include "page_split.h"
#include "spti_update.h"

namespace {

// Attempts per write passed to update_write_ex.
constexpr uint32_t kUpdateRetries = 3;
// The firmware version sits at byte 76 of the signature record; its 20 bytes are compared with
// bytes 4-23 of the golden header.
constexpr uint32_t kVersionOffset = 76;
constexpr uint32_t kVersionBytes = 20;

// Closes the bin file however the update flow leaves, including by exception.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Whether [offset, offset + length) lies inside [begin, begin + size).
bool Inside(uint32_t offset, uint32_t length, uint32_t begin, uint32_t size) {
  // The end is summed in 64 bits so a range near 4 GiB cannot wrap: offset 0xFFFFFF00 with length
  // 0x200 ends at 0x100000100 and fails unless the allowed range reaches that far. An empty
  // allowed range accepts nothing.
  return size != 0 && offset >= begin && uint64_t{offset} + length <= uint64_t{begin} + size;
}

}  // namespace

// Writes, reads the same bytes back and compares them, repeating only on a mismatch; write or read
// errors return at once. The loop runs at least once even when retries is 0. After the last
// mismatch the memcmp result is returned, which is nonzero but may be negative.
int SptiUpdate_p::update_write_ex(const dHandle& handle, uint32_t address, const void* data,
                                  uint32_t length, uint32_t maxChunk, uint32_t retries) {
  if (length > maxChunk) {
    BRIDGE_LOG(kLogCritical, "Buflen exceed maxbuf.");
    return -1;
  }
  // length is at most maxChunk here, so the read-back always fits.
  std::vector<BYTE> readBack(maxChunk);
  int result = 0;
  for (uint32_t attempt = 0; attempt == 0 || attempt < retries; ++attempt) {
    BRIDGE_LOG(kLogTrace, "Write addr = 0x %08x, len = 0x %x", address, length);
    result = write_data(handle, address, data, length, maxChunk);
    if (result != 0) {
      BRIDGE_LOG(kLogCritical, "Write flash page error(%d)!", result);
      return result;
    }
    result = read_mem(handle, address, readBack.data(), length);
    if (result != 0) {
      BRIDGE_LOG(kLogCritical, "Readback flash page error(%d)!", result);
      return result;
    }
    result = std::memcmp(readBack.data(), data, length);
    if (result == 0) return 0;
    BRIDGE_LOG(kLogCritical, "Compare fail. Retry: %d, addr = 0x %08x", attempt, address);
  }
  return result;
}

// The unlock must succeed before the bin file's signature record is parsed into target.
int SptiUpdate_p::update_bin_prepare(const dHandle& handle, const std::string& path,
                                     UpdateState& target) {
  const char* failure = nullptr;
  if (fw_write_unlock(handle) != 0) {
    failure = "Unlock failed.";
  } else if (read_bin_fwsig(path, target) != 0) {
    failure = "Get fwsig from bin failed.";
  }
  if (failure == nullptr) return 0;
  BRIDGE_LOG(kLogCritical, "Fail! %s", failure);
  return -1;
}

// Runs its steps in a fixed order. It checks the handle, unlocks and parses the file's ranges,
// opens the file, queries the chunk size and splits both ranges into pieces. It then zeroes the
// configuration, writes the image and writes the configuration backward. Any failure throws, is
// logged and returns -1, and the file is closed by its deleter.
int SptiUpdate_p::update_bin_example_flow(const dHandle& handle, const std::string& path) {
  try {
    if (handle.is_invalid()) throw std::runtime_error("Invalid dHandle.");
    UpdateState target{};
    if (update_bin_prepare(handle, path, target) != 0)
      throw std::runtime_error("Update prepare fail.");
    FILE* raw = nullptr;
    if (fopen_s(&raw, path.c_str(), "rb") != 0)
      throw std::runtime_error("Unable to open binfile for read.");
    const File file(raw);
    uint32_t maxChunk = 0;
    if (get_fw_max_bufSize(handle, maxChunk) != 0)
      throw std::runtime_error("Get max buffur size error.");
    // Zero-filled: the clearing loop below writes this buffer as it is, so that loop must run
    // before any file data is read into it.
    std::vector<BYTE> buffer(maxChunk, 0);
    std::vector<page_piece> conf;
    std::vector<page_piece> image;
    if (!split_pages(conf, target.conf_flash_addr, target.conf_length, maxChunk, kFlashPageBytes) ||
        !split_pages(image, target.img_flash_addr, target.img_length, maxChunk, kFlashPageBytes)) {
      throw std::runtime_error("Get max buffur size error.");
    }
    // With the configuration zeroed first, a stop at any later point leaves its first piece zeroed
    // instead of holding the old record.
    for (const page_piece& piece : conf) {
      if (update_write_ex(handle, piece.address, buffer.data(), piece.length, piece.chunk,
                          kUpdateRetries) != 0) {
        throw std::runtime_error("Clear FWConf Exceed write retry times.");
      }
    }
    // Pieces of the file, read where the range says; the configuration
    // (and with it fwsig) is written last, its first piece at the very end.
    auto writeFrom = [&](uint32_t fileOffset, const page_piece& piece, const char* failure) {
      // The seek is 64-bit: the range's offset in the file plus the piece's offset within the
      // range.
      if (_fseeki64(file.get(), __int64{fileOffset} + piece.src_offset, SEEK_SET) != 0 ||
          std::fread(buffer.data(), 1, piece.length, file.get()) != piece.length) {
        throw std::runtime_error("bin file read error.");
      }
      if (update_write_ex(handle, piece.address, buffer.data(), piece.length, piece.chunk,
                          kUpdateRetries) != 0) {
        throw std::runtime_error(failure);
      }
    };
    for (const page_piece& piece : image)
      writeFrom(target.img_bin_offset, piece, "FWImg exceed write retry times.");
    for (auto piece = conf.rbegin(); piece != conf.rend(); ++piece)
      writeFrom(target.conf_bin_offset, *piece, "FWConf Exceed write retry times.");
    return 0;
  } catch (const std::exception& failure) {
    BRIDGE_LOG(kLogCritical, "FwUpdate fail! %s", failure.what());
    return -1;
  }
}

// Rewrites the device's own signature record with only the tag changed; for the ROM tag,
// write_fwsig sends the set-boot-ROM command instead of writing flash.
int SptiUpdate_p::change_boot_to(const dHandle& handle, uint32_t tag) {
  UpdateState fwsig{};
  const int result = read_fwsig(handle, &fwsig);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "read self fwsig failed.");
    return result;
  }
  fwsig.sig = tag;
  return write_fwsig(handle, &fwsig);
}

// Uses the bin file's record, which must already carry the requested tag; the device's current
// record is not read.
int SptiUpdate_p::change_boot_to(const dHandle& handle, uint32_t tag, const std::string& path) {
  UpdateState fwsig{};
  const int result = read_bin_fwsig(path, fwsig);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "Get bin fwsig failed.");
    return result;
  }
  if (fwsig.sig != tag) {
    BRIDGE_LOG(kLogCritical, "Target sig and bin sig mismatch.");
    return -1;
  }
  return write_fwsig(handle, &fwsig);
}

bool SptiUpdate_p::check_golden_isSame(const dHandle& handle, const std::string& path) {
  UpdateState fwsig{};
  // With an empty path, fwsig stays zeroed, so the version is compared against 20 zero bytes.
  if (!path.empty() && read_bin_fwsig(path, fwsig) != 0) {
    BRIDGE_LOG(kLogCritical, "Get_fwsig_from_bin() Failed.");
    return false;
  }
  BYTE golden[kGdfwsigBytes] = {};
  if (read_gdfwsig(handle, golden) != 0) {
    BRIDGE_LOG(kLogCritical, "Read gdfwsig Failed.");
    return false;
  }
  uint32_t tag = 0;
  std::memcpy(&tag, golden, sizeof tag);
  const auto* version = reinterpret_cast<const BYTE*>(&fwsig) + kVersionOffset;
  // True only when the golden header starts with the golden tag and its next 20 bytes equal the
  // version.
  return tag == kTagGolden && std::memcmp(golden + 4, version, kVersionBytes) == 0;
}

// After a successful restart, polls the device path timeoutSeconds * 1000 / interval times,
// sleeping before each poll; 10 s at 500 ms gives 20 polls. A zero interval becomes 1 ms.
int SptiUpdate_p::fw_restart_wait(dHandle& handle, const std::string& path, BYTE forceUsb2,
                                  BYTE mode, uint32_t intervalMs, uint32_t timeoutSeconds) {
  const uint32_t interval = intervalMs == 0 ? 1 : intervalMs;
  const uint64_t polls = uint64_t{timeoutSeconds} * 1000 / interval;
  const int result = fw_restart(handle, forceUsb2, mode);
  if (result != 0) return result;
  int misses = 0;
  int hits = 0;
  for (uint64_t poll = 0; poll < polls; ++poll) {
    Sleep(interval);
    (void)handle.open(path);
    // Missing on this poll; counted so a later find shows the bridge went away and came back.
    if (handle.is_invalid()) {
      BRIDGE_LOG(kLogTrace, "Not found fd. nfoundCnt = %d", ++misses);
      continue;
    }
    BRIDGE_LOG(kLogTrace, "FoundCnt = %d", ++hits);
    (void)handle.close();
    // Stops once the bridge has been seen gone and then found again; a bridge that never
    // disappears is polled to the end. The handle is closed after each find.
    if (misses > 0) break;
  }
  // Returns 0 whether or not the bridge reappeared within the timeout.
  return 0;
}

// ---- the public class ----

int SptiUpdate::fw_restart_wait(dHandle& handle, const std::string& path, BYTE forceUsb2, BYTE mode,
                                uint32_t intervalMs, uint32_t timeoutSeconds) {
  return p_->fw_restart_wait(handle, path, forceUsb2, mode, intervalMs, timeoutSeconds);
}

int SptiUpdate::fw_write_unlock(const dHandle& handle) { return p_->fw_write_unlock(handle); }

int SptiUpdate::get_fw_max_bufSize(const dHandle& handle, uint32_t& size) {
  return p_->get_fw_max_bufSize(handle, size);
}

// kind is set even when the read fails; a tag outside the table gives 0.
int SptiUpdate::read_boot_kind(const dHandle& handle, int& kind) {
  uint32_t tag = 0;
  const int result = p_->read_fwsig_sig(handle, tag);
  kind = boot_tag_to_kind(tag);
  return result;
}

namespace {

// Only Rom, Flash and Golden (1-3) can be booted to; kind 0 is refused.
bool BootKindAccepted(int kind) {
  if (kind >= 1 && kind <= 3) return true;
  BRIDGE_LOG(kLogCritical, "Invalid boot kind. (%d)", kind);
  return false;
}

}  // namespace

int SptiUpdate::change_boot_to(const dHandle& handle, int kind) {
  if (!BootKindAccepted(kind)) return -1;
  return p_->change_boot_to(handle, boot_kind_to_tag(kind));
}

int SptiUpdate::change_boot_to(const dHandle& handle, int kind, const std::string& path) {
  if (!BootKindAccepted(kind)) return -1;
  return p_->change_boot_to(handle, boot_kind_to_tag(kind), path);
}

bool SptiUpdate::check_bin_target(const std::string& path, const ICSeries& series, bool golden) {
  return bin_targets(path, series, golden);
}

bool SptiUpdate::check_golden_isSame(const dHandle& handle, const std::string& path) {
  return p_->check_golden_isSame(handle, path);
}

uint32_t SptiUpdate::get_bin_size(const std::string& path) { return bin_file_size(path); }

// Returns whole chunks first, then whole pages, then the last partial page. With maxChunk of 4
// pages, 5.5 remaining pages give 4 pages, then 1 page, then half a page. A zero maxChunk returns
// 0.
uint32_t SptiUpdate::next_write_len(uint32_t remaining, uint32_t maxChunk) {
  if (remaining >= maxChunk) return maxChunk;
  if (remaining >= kFlashPageBytes) return remaining / kFlashPageBytes * kFlashPageBytes;
  return remaining;
}

int SptiUpdate::get_fwsig_from_bin(const std::string& path) {
  const int result = read_bin_fwsig(path, p_->state);
  // A file refused half way holds no ranges to write by.
  if (result != 0) p_->state = UpdateState{};
  return result;
}

int SptiUpdate::set_raw_image_target(const std::string& path, uint32_t flashAddress) {
  // The previous target is dropped first, so a failure below leaves no target. After success only
  // the image range exists, and the configuration range is empty.
  p_->state = UpdateState{};
  const uint32_t size = get_bin_size(path);
  // A file that cannot be read leaves no image: its "size" would map writes
  // far beyond the flash.
  if (size == kNoBinFile) {
    BRIDGE_LOG(kLogCritical, "Unable to open binfile for read.");
    return -1;
  }
  p_->state.img_flash_addr = flashAddress;
  p_->state.img_length = size;
  p_->state.img_bin_offset = 0;
  return 0;
}

// offset is a position in the bin file; it is mapped to flash through the image range first, then
// the configuration range. With an image at file offset 0x1000 and flash address 0x20000, offset
// 0x1800 maps to 0x20800. A write that crosses either range's end is refused.
int SptiUpdate::write_flash(const dHandle& handle, uint32_t offset, const void* data,
                            uint32_t length, uint32_t maxChunk, uint32_t retries) {
  if (length > maxChunk) {
    BRIDGE_LOG(kLogCritical, "buflen needs to less or equal to maxbufsize.");
    return -1;
  }
  const UpdateState& target = p_->state;
  if (target.img_length == 0 && target.conf_length == 0) {
    BRIDGE_LOG(kLogCritical, "No target to write.");
    return -1;
  }
  uint32_t address = 0;
  if (Inside(offset, length, target.img_bin_offset, target.img_length)) {
    address = offset - target.img_bin_offset + target.img_flash_addr;
  } else if (Inside(offset, length, target.conf_bin_offset, target.conf_length)) {
    address = offset - target.conf_bin_offset + target.conf_flash_addr;
  } else {
    BRIDGE_LOG(kLogCritical, "Invalid range.");
    return -1;
  }
  return p_->update_write_ex(handle, address, data, length, maxChunk, retries);
}

// Zeroes the configuration range of the current target in next_write_len pieces; an empty range
// writes nothing and returns 0.
int SptiUpdate::clear_fwconf(const dHandle& handle, uint32_t maxChunk, uint32_t retries) {
  const std::vector<BYTE> zeros(maxChunk, 0);
  const UpdateState& target = p_->state;
  for (uint32_t done = 0; done < target.conf_length;) {
    const uint32_t length = next_write_len(target.conf_length - done, maxChunk);
    // A zero maxChunk would never advance, so it is refused with -1.
    if (length == 0) return -1;
    const int result = p_->update_write_ex(handle, target.conf_flash_addr + done, zeros.data(),
                                           length, maxChunk, retries);
    if (result != 0) return result;
    done += length;
  }
  return 0;
}
