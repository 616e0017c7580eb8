// The bridge's registers: the miscellaneous registers at the base its INQUIRY
// revision implies, chip identification, link speed and firmware queries.
#include <algorithm>
#include <cstring>

#include "bridge_log.h"
#include "ic_series.h"
#include "spti_usb_p.h"

namespace {

// Each register access moves one 32-bit word.
constexpr uint32_t kRegisterBytes = 4;

// Bytes 32-35 of standard INQUIRY data hold the product revision. Read as one little-endian word,
// it compares directly with revision_value("1.00") and the like.
uint32_t ProductRevision(const BYTE* inquiry) {
  uint32_t value = 0;
  std::memcpy(&value, inquiry + 32, sizeof value);  // little-endian build, as the bridge sends it
  return value;
}

// Raised inside check_icseries by the three register reads; never leaves it.
struct IdentificationFailed {
  // Set to -1, -2 or -3 by the failing read; the handler does not look at it.
  int code;
};

}  // namespace

int SptiUsb_p::inquiry(const dHandle& handle, BYTE* inquiry36) {
  // Zeroed first so a short or failed inquiry leaves no stale bytes.
  std::memset(inquiry36, 0, kInquiryBytes);
  return InquiryProperty(handle, inquiry36, 10);
}

// Resolves the misc register base once per handle and caches it in the handle's state. A value of
// 0 means not yet resolved, which works because both known bases are nonzero. An unknown revision
// leaves it 0, so the next call asks again.
int SptiUsb_p::get_misc_reg_base(const dHandle& handle) {
  dHandle_p& state = handle.impl();
  if (state.misc_reg_base != 0) return 0;
  BYTE data[kInquiryBytes];
  const int result = inquiry(handle, data);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "inquiry failed.");
    return result;
  }
  const uint32_t revision = ProductRevision(data);
  const auto base = misc_reg_base_of(revision);
  if (!base) {
    // Writing to the bare offset could hit anything on an unknown chip.
    BRIDGE_LOG(kLogCritical, "Invalid product revision. (0x%x)", revision);
    return -1;
  }
  state.misc_reg_base = *base;
  return 0;
}

int SptiUsb_p::read_misc_reg(const dHandle& handle, uint32_t offset, void* buffer,
                             uint32_t length) {
  // Every misc access resolves the base first and fails with -1 when it cannot.
  if (get_misc_reg_base(handle) != 0) return -1;
  return read_reg(handle, handle.impl().misc_reg_base + offset, buffer, length);
}

int SptiUsb_p::write_misc_reg(const dHandle& handle, uint32_t offset, void* buffer,
                              uint32_t length) {
  if (get_misc_reg_base(handle) != 0) return -1;
  return write_reg(handle, handle.impl().misc_reg_base + offset, buffer, length);
}

int SptiUsb_p::get_usb3_lnkspeed(const dHandle& handle, int& speed) {
  speed = 0;
  uint32_t state = 0;
  const int result = read_reg(handle, kLinkStateRegister, &state, kRegisterBytes);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "Error(%d)", result);
    return result;
  }
  // Only bits 0-2 of the link state select the speed code; speed stays 0 when the read fails.
  speed = link_speed_of_state(state & 7);
  return 0;
}

int SptiUsb_p::get_fw_dbgvars(const dHandle& handle, void* vars116) {
  const int result = vendor_io(handle, qkv::kDebugVariables, 0, vars116, kDebugVariableBytes, true);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

// The size is clamped and rounded down to whole flash pages even when the query fails, while the
// query's status is still returned; for example, 3.5 pages becomes 3 pages.
int SptiUsb_p::get_fw_max_bufSize(const dHandle& handle, uint32_t& size) {
  const int result = vendor_io(handle, qkv::kMaxTransfer, 2, &size, kRegisterBytes, true);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Fail or command not support.");
  size = std::clamp(size, kMinTransferBytes, kMaxTransferBytes);
  size -= size % kFlashPageBytes;  // the page splitter takes whole pages only
  return result;
}

int SptiUsb_p::read_fw_diskinfo(const dHandle& handle, void* info16) {
  const int result = vendor_io(handle, qkv::kDiskInfo, 0, info16, kDiskInfoBytes, true);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

int SptiUsb_p::read_hwid(const dHandle& handle, int& chip, int& revision) {
  uint32_t value = 0;
  const int result = read_misc_reg(handle, misc_reg::kHwId, &value, kRegisterBytes);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "Error(%d)", result);
    return result;
  }
  // The high half is the chip and the low half the revision: 0xA0010002 gives chip 0xA001,
  // revision 2.
  chip = static_cast<int>(value >> 16);
  revision = static_cast<int>(value & 0xFFFF);
  return 0;
}

// The package type is bits 5-6 of its register, so a value of 0x40 gives 2. Any failure is
// reported as 1.
int SptiUsb_p::read_pkgtype(const dHandle& handle, int& package) {
  uint32_t value = 0;
  if (read_misc_reg(handle, misc_reg::kPackageType, &value, kRegisterBytes) != 0) {
    BRIDGE_LOG(kLogCritical, "Error(%d)", 1);
    return 1;
  }
  package = static_cast<int>((value >> 5) & 3);
  return 0;
}

int SptiUsb_p::read_intID(const dHandle& handle, int& intId) {
  uint32_t value = 0;
  const int result = read_misc_reg(handle, misc_reg::kIntId, &value, kRegisterBytes);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "Error(%d)", result);
    return result;
  }
  // The internal ID is bits 16-23 of its register.
  intId = static_cast<int>((value >> 16) & 0xFF);
  return 0;
}

int SptiUsb_p::read_trackID(const dHandle& handle, uint32_t& trackId) {
  return read_misc_reg(handle, misc_reg::kTrackId, &trackId, kRegisterBytes);
}

int SptiUsb_p::write_trackID(const dHandle& handle, uint32_t trackId) {
  return write_misc_reg(handle, misc_reg::kTrackId, &trackId, kRegisterBytes);
}

// Reads hardware ID, package type and internal ID in that order, stopping at the first failure
// with -1. When no chip row matches, series is still built from the raw readings, with series 0
// and no model, and -1 is returned.
int SptiUsb_p::check_icseries(const dHandle& handle, ICSeries& series) {
  try {
    int chip = 0, rev = 0, intId = 0, pkg = 0;
    if (read_hwid(handle, chip, rev) != 0) throw IdentificationFailed{-1};
    if (read_pkgtype(handle, pkg) != 0) throw IdentificationFailed{-2};
    if (read_intID(handle, intId) != 0) throw IdentificationFailed{-3};
    ICSeriesInfo query;
    query.chip = static_cast<uint32_t>(chip);
    query.rev = static_cast<uint32_t>(rev);
    query.intID = static_cast<uint32_t>(intId);
    query.pkg = static_cast<uint32_t>(pkg);
    const auto row = find_ic_series(query.chip, query.rev, query.intID, query.pkg);
    series = ICSeries(row ? *row : query);
    return row ? 0 : -1;
  } catch (const IdentificationFailed&) {
    BRIDGE_LOG(kLogCritical, "Error");
    return -1;
  }
}
