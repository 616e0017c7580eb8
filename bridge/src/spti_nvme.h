// The NVMe command tunnel through the bridge (0xE4 data from the device or
// none, 0xE5 data to the device or none), the bridge's NVMe time-out, and
// the jig commands that switch the SSD's power and read its power status.
// Results: 0 when the bridge accepted the command and its data phase
// completed; otherwise the sender's result (a command the SSD fails comes
// back as SCSI status 2); -1 for a length that does not fit the tunnel.
#pragma once

#include <cstdint>
#include <memory>

#include "dhandle.h"

class SptiUsb_p;

class SptiNvme {
 public:
  SptiNvme();
  SptiNvme(const SptiNvme& other);
  SptiNvme& operator=(const SptiNvme& other);
  virtual ~SptiNvme();

  // Time-out of the jig commands; nothing is sent.
  void set_cmd_timeout(uint32_t seconds);
  // Stores the tunnel time-out and tells the bridge (NVMe opcode 0xFD).
  [[nodiscard]] int set_nvme_timeouts(const dHandle& handle, uint32_t seconds);
  // The words reach the bridge unchanged in CDB bytes 4-7, 8-11, 12-15; the
  // length (at most 0xFFFF) in bytes 1-2.
  [[nodiscard]] int nvme_read(const dHandle& handle, BYTE opcode, uint32_t word1, uint32_t word2,
                              uint32_t word3, void* buffer, uint32_t length);
  [[nodiscard]] int nvme_write(const dHandle& handle, BYTE opcode, uint32_t word1, uint32_t word2,
                               uint32_t word3, void* buffer, uint32_t length);
  // mode 1: SSD power on, 0: off (in the CDB's address field).
  [[nodiscard]] int nvme_jig_start(const dHandle& handle, BYTE mode);
  [[nodiscard]] int nvme_jig_get_status(const dHandle& handle, BYTE* status);

 private:
  std::unique_ptr<SptiUsb_p> p_;
};
