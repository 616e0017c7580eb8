// The bridge settings beside risc dummy14: the user data kept in the second
// half of FWConf's first page, the hardware-DMA byte, link power management,
// and whether the bridge presents a CD-ROM or a disk.
#include <cstring>
#include <vector>

#include "bridge_log.h"
#include "spti_update.h"

namespace {

// User data occupies the first page of FWConf from byte 2048 to the page's end.
constexpr uint32_t kUserDataOffset = 2048;
constexpr uint32_t kUserDataBytes = kFlashPageBytes - kUserDataOffset;
constexpr uint32_t kLpmRegister = 0xB300C700;
// Only this bit of the LPM register is cleared; all other bits are written back as read.
constexpr uint32_t kLpmEnableBit = 1u << 22;
constexpr uint32_t kRegisterBytes = 4;
// The low five bits of INQUIRY byte 0 are the SCSI peripheral device type: 0 for a direct-access
// disk, 5 for a CD/DVD device.
constexpr BYTE kPeripheralTypeMask = 0x1F;
constexpr BYTE kTypeDisk = 0;
constexpr BYTE kTypeCdrom = 5;

}  // namespace

int SptiUpdate_p::fw_disable_lpm(const dHandle& handle) {
  uint32_t reg = 0;
  int result = read_reg(handle, kLpmRegister, &reg, kRegisterBytes);
  if (result == 0) {
    BRIDGE_LOG(kLogDebug, "Read Reg = 0x%x", reg);
    reg &= ~kLpmEnableBit;
    result = write_reg(handle, kLpmRegister, &reg, kRegisterBytes);
    if (result == 0) BRIDGE_LOG(kLogDebug, "Write Reg = 0x%x", reg);
  }
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

int SptiUpdate::read_flash_id(const dHandle& handle, uint32_t& flashId) {
  return p_->read_flash_id(handle, flashId);
}

// Reads the whole first FWConf page, overwrites only the user-data bytes and writes the page back,
// so the first 2048 bytes are kept. A zero length rewrites the page unchanged. A null buffer with
// a nonzero length is refused with the same message as an oversize length.
int SptiUpdate::write_conf_user_data(const dHandle& handle, const void* data, uint32_t length) {
  if (length > kUserDataBytes || (length != 0 && data == nullptr)) {
    BRIDGE_LOG(kLogCritical, "pgbuflen too large.");
    return -1;
  }
  std::vector<BYTE> page(kFlashPageBytes);
  int result = p_->read_fwconf(handle, page.data(), kFlashPageBytes);
  if (result != 0) return result;
  if (length != 0) std::memcpy(page.data() + kUserDataOffset, data, length);
  return p_->write_fwconf(handle, page.data(), kFlashPageBytes);
}

// Copies out only after a successful read; on failure out is left untouched.
int SptiUpdate::read_conf_user_data(const dHandle& handle, void* out, uint32_t length) {
  if (length > kUserDataBytes || (length != 0 && out == nullptr)) {
    BRIDGE_LOG(kLogCritical, "pgbuflen too large.");
    return -1;
  }
  std::vector<BYTE> page(kFlashPageBytes);
  const int result = p_->read_fwconf(handle, page.data(), kFlashPageBytes);
  if (result == 0 && length != 0) std::memcpy(out, page.data() + kUserDataOffset, length);
  return result;
}

// value may be null, in which case the call only checks that the byte can be read.
int SptiUpdate::read_enable_hw_dma(const dHandle& handle, BYTE* value) {
  BYTE current = 0;
  const int result = p_->read_flash(handle, VendorCommand{qkv::kReadHwDma, 0, 1}, &current,
                                    p_->cmd_timeout, false, nullptr);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "Error(%d)", result);
    return result;
  }
  if (value != nullptr) *value = current;
  return 0;
}

// Reads first and writes only when the stored byte differs, so an unchanged value costs no flash
// write; a failed read skips the write.
int SptiUpdate::write_enable_hw_dma(const dHandle& handle, BYTE value) {
  BYTE current = 0;
  int result = p_->read_flash(handle, VendorCommand{qkv::kReadHwDma, 0, 1}, &current,
                              p_->cmd_timeout, false, nullptr);
  if (result == 0 && current != value) {
    result = p_->write_flash(handle, VendorCommand{qkv::kWriteHwDma, 0, 1}, &value, p_->cmd_timeout,
                             false, nullptr);
  }
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

namespace {

// A failed inquiry makes both mode checks false.
bool PeripheralTypeIs(SptiUpdate_p& bridge, const dHandle& handle, BYTE type) {
  BYTE inquiry[kInquiryBytes] = {};
  return bridge.inquiry(handle, inquiry) == 0 && (inquiry[0] & kPeripheralTypeMask) == type;
}

}  // namespace

bool SptiUpdate::is_cdrom_mode(const dHandle& handle) {
  return PeripheralTypeIs(*p_, handle, kTypeCdrom);
}

bool SptiUpdate::is_disk_mode(const dHandle& handle) {
  return PeripheralTypeIs(*p_, handle, kTypeDisk);
}
