// The maker's bridge route: each NVMe command is one vendor SCSI command of
// the bridge library on the bridge handle (SptiNvme::nvme_read, 0xE4, data
// from the device or none; nvme_write, 0xE5, data to the device or none).
// Quirks: no NSID; three command words whose meaning the bridge fixes per
// opcode; the length travels in 16 bits. Results as the bridge library's:
// 0 for success.
#pragma once

#include <windows.h>

#include "dhandle.h"
#include "spti_nvme.h"

class MakerBridge {
 public:
  MakerBridge(const dHandle& handle, SptiNvme& nvme) : handle_(handle), nvme_(nvme) {}

  // The data lands in a buffer of its own and reaches `data` only on success.
  [[nodiscard]] int Read(BYTE opcode, DWORD word1, DWORD word2, DWORD word3, void* data,
                         DWORD length) const;
  // The data goes from the caller's buffer as it is; no buffer and length 0
  // send a command without data phase.
  [[nodiscard]] int Write(BYTE opcode, DWORD word1, DWORD word2, DWORD word3, const void* data,
                          DWORD length) const;

 private:
  const dHandle& handle_;
  SptiNvme& nvme_;
};
