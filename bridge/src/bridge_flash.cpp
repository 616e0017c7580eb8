// The bridge's SPI flash through its memory window: the firmware signature
// record, the golden header, page writes and the write unlock.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "bridge_log.h"
#include "page_split.h"
#include "spti_usb_p.h"

namespace {

// Values of the boot-source byte read by read_fwsig_sig; any other value counts as a ROM boot.
constexpr BYTE kBootedFromFlash = 1;
constexpr BYTE kBootedFromGolden = 2;
// Length of the data phase of the page-address command that comes before each page write.
constexpr uint32_t kFlashPageAddressBytes = 4;

}  // namespace

// The configuration record starts at the same flash address as the signature record, so reading it
// also returns the signature at its start.
int SptiUsb_p::read_fwconf(const dHandle& handle, void* buffer, uint32_t length) {
  return read_mem(handle, kFwsigAddress, buffer, length);
}

// Goes through write_data with one-page pieces, so each page is read, patched and written back on
// its own.
int SptiUsb_p::write_fwconf(const dHandle& handle, const void* data, uint32_t length) {
  return write_data(handle, kFwsigAddress, data, length, kFlashPageBytes);
}

int SptiUsb_p::read_fwsig(const dHandle& handle, void* fwsig96) {
  return read_mem(handle, kFwsigAddress, fwsig96, kFwsigBytes);
}

int SptiUsb_p::read_gdfwsig(const dHandle& handle, void* gdfwsig24) {
  return read_mem(handle, kGoldenHeaderAddress, gdfwsig24, kGdfwsigBytes);
}

// Always returns 0. The read's status is discarded, and source stays 0 when nothing is read, which
// maps to kTagRom like any value other than 1 or 2.
int SptiUsb_p::read_fwsig_sig(const dHandle& handle, uint32_t& tag) {
  tag = 0;
  uint32_t source = 0;
  (void)read_flash(handle, VendorCommand{qkv::kBootSource, 0, 1}, &source, cmd_timeout, true,
                   nullptr);
  tag = source == kBootedFromFlash ? kTagFlash : source == kBootedFromGolden ? kTagGolden : kTagRom;
  return 0;
}

// The first four bytes of the record are its tag. A ROM tag is not written to flash; a single zero
// byte is sent with the set-boot-ROM command instead. A flash or golden tag writes the whole
// record at the signature address.
int SptiUsb_p::write_fwsig(const dHandle& handle, const void* fwsig96) {
  uint32_t tag = 0;
  std::memcpy(&tag, fwsig96, sizeof tag);
  int result = 0;
  const char* failure = nullptr;
  if (tag == kTagRom) {
    BYTE zero = 0;
    result = vendor_io(handle, qkv::kSetBootRom, 0, &zero, 1, false);
    if (result != 0) failure = "Set fwsig.sig to Rom failed.";
  } else {
    result = write_data(handle, kFwsigAddress, fwsig96, kFwsigBytes, kFlashPageBytes);
    if (result != 0) failure = "Write fwsig(flash or golden) failed";
  }
  if (failure != nullptr) BRIDGE_LOG(kLogCritical, "%s", failure);
  return result;
}

// Reads the header of the image the bridge booted from: the signature record for a flash boot and
// the golden header alias otherwise. The bytes read are dropped and only the read's status is
// returned.
int SptiUsb_p::fw_write_unlock(const dHandle& handle) {
  uint32_t tag = 0;
  const int tagResult = read_fwsig_sig(handle, tag);
  if (tagResult != 0) {
    BRIDGE_LOG(kLogCritical, "Read fwsig sig failed");
    return tagResult;
  }
  BYTE header[kFwsigBytes] = {};
  const int result = tag == kTagFlash ? read_mem(handle, kFwsigAddress, header, kFwsigBytes)
                                      : read_mem(handle, kGoldenHeaderAlias, header, kGdfwsigBytes);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

// Only a flash or golden boot has a flash ID to ask for; after a ROM boot nothing is sent and
// flashId is left untouched.
int SptiUsb_p::read_flash_id(const dHandle& handle, uint32_t& flashId) {
  uint32_t tag = 0;
  const int tagResult = read_fwsig_sig(handle, tag);
  if (tag != kTagFlash && tag != kTagGolden) {
    BRIDGE_LOG(kLogCritical, "Boot mode not support this function.");
    return tagResult;
  }
  const int result = vendor_io(handle, qkv::kFlashId, 0, &flashId, 4, true);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

// Writes one piece that lies inside a single pageSize-long span by read-modify-write. For example,
// a 0x20-byte piece at page base + 0x100 reads pageSize bytes from the page base, copies the piece
// to offset 0x100, then writes the whole span back. Failures are logged and returned as 1.
int SptiUsb_p::_write_data(const dHandle& handle, uint32_t address, const void* data,
                           uint32_t length, uint32_t pageSize) {
  try {
    const uint32_t offset = address % kFlashPageBytes;
    const uint32_t pageBase = address - offset;
    // pageSize is checked first so that pageSize - offset cannot wrap; a full-length piece must
    // therefore start on a page boundary.
    if (pageSize < kFlashPageBytes || length > pageSize - offset)
      throw std::runtime_error("wdataLen invalid");
    std::vector<BYTE> page(pageSize, 0);
    // A full span needs no read, since every byte is replaced.
    if (length < pageSize) {
      if (read_mem(handle, pageBase, page.data(), pageSize) != 0)
        throw std::runtime_error("Read data fail.");
      std::memcpy(page.data() + offset, data, length);
    } else {
      std::memcpy(page.data(), data, length);
    }
    // The page base is sent before the data; the write command itself carries no address.
    if (vendor_io(handle, qkv::kSetFlashPage, pageBase, page.data(), kFlashPageAddressBytes,
                  false) != 0) {
      throw std::runtime_error("Write addr fail.");
    }
    if (vendor_io(handle, qkv::kWriteFlashPage, 0, page.data(), pageSize, false) != 0) {
      throw std::runtime_error("Write data fail.");
    }
    return 0;
  } catch (const std::exception& failure) {
    BRIDGE_LOG(kLogCritical, "%s", failure.what());
    return 1;
  }
}

// Cuts the range into pieces that split_pages keeps within a chunk, and stops at the first piece
// that fails, so earlier pieces stay written.
int SptiUsb_p::write_data(const dHandle& handle, uint32_t address, const void* data,
                          uint32_t length, uint32_t maxChunk) {
  std::vector<page_piece> pieces;
  if (!split_pages(pieces, address, length, maxChunk, kFlashPageBytes)) {
    BRIDGE_LOG(kLogCritical, "Invalid maximum chunk. (%u)", maxChunk);
    return -1;
  }
  const auto* bytes = static_cast<const BYTE*>(data);
  for (const page_piece& piece : pieces) {
    const int result =
        _write_data(handle, piece.address, bytes + piece.src_offset, piece.length, piece.chunk);
    if (result != 0) return result;
  }
  return 0;
}

int SptiUsb_p::read_flash_page(const dHandle& handle, uint32_t base, uint32_t page, void* buffer) {
  // The address is base plus whole pages, in 32-bit arithmetic.
  const int result = read_mem(handle, base + page * kFlashPageBytes, buffer, kFlashPageBytes);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

int SptiUsb_p::write_flash_page(const dHandle& handle, uint32_t base, uint32_t page,
                                const void* buffer) {
  // A full page at offset 0, so no read happens; a base that is not page-aligned fails the length
  // check in _write_data.
  const int result =
      _write_data(handle, base + page * kFlashPageBytes, buffer, kFlashPageBytes, kFlashPageBytes);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}
