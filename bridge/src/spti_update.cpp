/*
 * Reads and writes the bit fields of the bridge's risc dummy14 register, and restarts the bridge.
 * kFields maps each selector to a shift and a mask. read_risc_dummy14 takes one field out of a
 * four-byte misc-register read, and write_risc_dummy14 does a read-modify-write that changes only
 * that field's bits. fw_restart first writes the force-USB2 field, then sends the restart and
 * closes the handle. SptiUpdate is a thin front over its owned SptiUpdate_p; its read wrappers set
 * their output only on success and only when it is non-null.
 */
#include "spti_update.h"

#include "bridge_log.h"
#include "format_text.h"

namespace {

// One register field: its selector, the position of its lowest bit, and a mask of its width.
struct FieldBits {
  int selector;
  uint32_t shift;
  uint32_t mask;  // before the shift
};
constexpr FieldBits kFields[] = {
    {dummy14::kForceUsb2, 0, 0x1},
    {dummy14::kPhyPatch, 1, 0x3},
    {dummy14::kBits3, 3, 0x7},
    {dummy14::kBit6, 6, 0x1},
};

// Linear search; an unknown selector gives null, which both accessors turn into -1 before anything
// is sent.
const FieldBits* FieldOf(int selector) {
  for (const auto& field : kFields) {
    if (field.selector == selector) return &field;
  }
  return nullptr;
}

constexpr uint32_t kRegisterBytes = 4;

}  // namespace

int SptiUpdate_p::read_risc_dummy14(const dHandle& handle, int selector, BYTE& value) {
  const FieldBits* field = FieldOf(selector);
  if (field == nullptr) {
    BRIDGE_LOG(kLogCritical, "Invalid field selector. (%d)", selector);
    return -1;
  }
  uint32_t reg = 0;
  const int result = read_misc_reg(handle, misc_reg::kRiscDummy14, &reg, kRegisterBytes);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "read risc dummy14 failed");
    return result;
  }
  // Example: kPhyPatch (shift 1, mask 0x3) on reg 0x0D gives (0x0D >> 1) & 0x3 = 0x6 & 0x3 = 2.
  value = static_cast<BYTE>((reg >> field->shift) & field->mask);
  return 0;
}

int SptiUpdate_p::write_risc_dummy14(const dHandle& handle, int selector, BYTE value) {
  const FieldBits* field = FieldOf(selector);
  if (field == nullptr) {
    BRIDGE_LOG(kLogCritical, "Invalid field selector. (%d)", selector);
    return -1;
  }
  uint32_t reg = 0;
  int result = read_misc_reg(handle, misc_reg::kRiscDummy14, &reg, kRegisterBytes);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "read risc dummy14 failed");
    return result;
  }
  // Value bits outside the mask are dropped rather than spilling into neighbouring fields.
  // Example: kBits3 (shift 3, mask 7), reg 0xFF, value 0x0A: 0xFF & ~0x38 = 0xC7, (0x0A & 7) << 3
  // = 0x10, so the result is 0xD7.
  reg = (reg & ~(field->mask << field->shift)) | ((value & field->mask) << field->shift);
  result = write_misc_reg(handle, misc_reg::kRiscDummy14, &reg, kRegisterBytes);
  if (result != 0) BRIDGE_LOG(kLogCritical, "write risc dummy14 failed");
  return result;
}

int SptiUpdate_p::fw_restart(const dHandle& handle, BYTE forceUsb2, BYTE mode) {
  // A failure here returns before the restart is sent, so the bridge is not restarted with the
  // field unwritten.
  const int result = write_risc_dummy14(handle, dummy14::kForceUsb2, forceUsb2);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "%s", format_text("Force USB2 failed. %d", result).c_str());
    return result;
  }
  BYTE data = 0;
  // vendor_code gives nullopt only for a part above 0xFF; both parts are bytes here, so value()
  // always has a value.
  const uint32_t code = vendor_code(qkv::kRestart, mode).value();  // both parts are bytes
  (void)write_flash(handle, VendorCommand{code, 0, 1}, &data, cmd_timeout, true, nullptr);
  (void)close_handle(handle.impl());
  // The results of the restart send and of the close are discarded, so 0 means only that the
  // force-USB2 field was written; the handle is closed in either case.
  return 0;
}

SptiUpdate::SptiUpdate() : p_(std::make_unique<SptiUpdate_p>()) {}
SptiUpdate::SptiUpdate(const SptiUpdate& /*other*/) : p_(std::make_unique<SptiUpdate_p>()) {}
// Unlike the copy constructor, assignment carries over the two time-outs; the target's state and
// its other fields keep their values.
SptiUpdate& SptiUpdate::operator=(const SptiUpdate& other) {
  if (this != &other) {
    p_->cmd_timeout = other.p_->cmd_timeout;
    p_->nvme_timeout = other.p_->nvme_timeout;
  }
  return *this;
}
SptiUpdate::~SptiUpdate() = default;

int SptiUpdate::fw_restart(const dHandle& handle, BYTE forceUsb2, BYTE mode) {
  return p_->fw_restart(handle, forceUsb2, mode);
}

int SptiUpdate::read_force_usb2(const dHandle& handle, BYTE* value) {
  BYTE field = 0;
  const int result = p_->read_risc_dummy14(handle, dummy14::kForceUsb2, field);
  if (result == 0 && value != nullptr) *value = field;
  return result;
}

int SptiUpdate::write_force_usb2(const dHandle& handle, BYTE value) {
  return p_->write_risc_dummy14(handle, dummy14::kForceUsb2, value);
}

int SptiUpdate::read_phy_patch(const dHandle& handle, BYTE* value) {
  BYTE field = 0;
  const int result = p_->read_risc_dummy14(handle, dummy14::kPhyPatch, field);
  if (result == 0 && value != nullptr) *value = field;
  return result;
}

int SptiUpdate::write_phy_patch(const dHandle& handle, BYTE value) {
  return p_->write_risc_dummy14(handle, dummy14::kPhyPatch, value);
}

int SptiUpdate::write_dummy14_bits3(const dHandle& handle, BYTE value) {
  return p_->write_risc_dummy14(handle, dummy14::kBits3, value);
}

int SptiUpdate::write_dummy14_bit6(const dHandle& handle, BYTE value) {
  return p_->write_risc_dummy14(handle, dummy14::kBit6, value);
}
