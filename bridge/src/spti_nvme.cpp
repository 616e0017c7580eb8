/*
 * SptiNvme sends NVMe commands through the bridge's tunnel and sends the jig power commands, each
 * through the SptiUsb_p it owns, which also holds the two time-outs the calls use.
 * set_nvme_timeouts stores the tunnel time-out before it sends anything, so later nvme_read and
 * nvme_write calls use the new value even when the bridge refused the request. set_cmd_timeout
 * only changes the time-out of the jig commands. Each call logs a non-zero result and returns it
 * unchanged.
 */
#include "spti_nvme.h"

#include "bridge_log.h"
#include "spti_usb_p.h"

namespace {
// NVMe opcode sent through the tunnel to set the bridge's time-out; the seconds travel in the
// first command word.
constexpr BYTE kSetBridgeTimeout = 0xFD;
}  // namespace

SptiNvme::SptiNvme() : p_(std::make_unique<SptiUsb_p>()) {}
// Copies duplicate the private part, so both objects start with the same time-outs but change them
// independently.
SptiNvme::SptiNvme(const SptiNvme& other) : p_(std::make_unique<SptiUsb_p>(*other.p_)) {}
SptiNvme& SptiNvme::operator=(const SptiNvme& other) {
  if (this != &other) *p_ = *other.p_;
  return *this;
}
SptiNvme::~SptiNvme() = default;

void SptiNvme::set_cmd_timeout(uint32_t seconds) { p_->cmd_timeout = seconds; }

int SptiNvme::set_nvme_timeouts(const dHandle& handle, uint32_t seconds) {
  p_->nvme_timeout = seconds;
  // The request carries no data (null buffer, length 0) and is itself sent with the new time-out.
  const int result = p_->nvme_cmd_write(handle, kSetBridgeTimeout, 0, seconds, 0, nullptr, 0,
                                        seconds, false, nullptr);
  if (result != 0) BRIDGE_LOG(kLogDebug, "Set timeout %d failed.", static_cast<int>(seconds));
  return result;
}

int SptiNvme::nvme_read(const dHandle& handle, BYTE opcode, uint32_t word1, uint32_t word2,
                        uint32_t word3, void* buffer, uint32_t length) {
  const int result = p_->nvme_cmd_read(handle, opcode, word1, word2, word3, buffer, length,
                                       p_->nvme_timeout, false, nullptr);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

int SptiNvme::nvme_write(const dHandle& handle, BYTE opcode, uint32_t word1, uint32_t word2,
                         uint32_t word3, void* buffer, uint32_t length) {
  const int result = p_->nvme_cmd_write(handle, opcode, word1, word2, word3, buffer, length,
                                        p_->nvme_timeout, false, nullptr);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

int SptiNvme::nvme_jig_start(const dHandle& handle, BYTE mode) {
  // The mode travels in the address field and the length is 0, so there is no data phase and no
  // buffer.
  const int result = p_->write_flash(handle, VendorCommand{qkv::kJigPower, mode, 0}, nullptr,
                                     p_->cmd_timeout, false, nullptr);
  if (result != 0) BRIDGE_LOG(kLogCritical, "Error(%d)", result);
  return result;
}

int SptiNvme::nvme_jig_get_status(const dHandle& handle, BYTE* status) {
  BYTE value = 0;
  // The byte is read into a local so that *status is written only on success, and only when status
  // is non-null.
  const int result = p_->read_flash(handle, VendorCommand{qkv::kJigStatus, 0, 1}, &value,
                                    p_->cmd_timeout, false, nullptr);
  if (result != 0) {
    BRIDGE_LOG(kLogCritical, "Error(%d)", result);
    return result;
  }
  if (status != nullptr) *status = value;
  return 0;
}
