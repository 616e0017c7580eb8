// The JMicron tunnel: A1 commands (12-byte CDBs, bit 7 of byte 1 the tunnel
// flag) on the bridged disk. Steps: the 512-byte command block out ("NVME",
// the submission entry at 8; step 0), the execute step (1 without data, 2
// data in, 3 data out), the 512-byte completion block in (step 15: DW0 at
// 8, SC at 22, SCT at 23). Quirks: a bridge control request is a command
// block with a value at 72 and no command; the bridge moves the register
// read's whole 512-byte block; a failed NVMe status (SC or SCT) fails.
#pragma once

#include "tunnels/NvmeTunnel.h"

class JmicronTunnel final : public NvmeTunnel {
 public:
  explicit JmicronTunnel(HANDLE disk) : NvmeTunnel(disk) {}

  // One A1 command for a caller outside a tunnelled command: byte 1 =
  // flag x 0x80 + step, bytes 3-5 the length. Nonzero on success.
  [[nodiscard]] BOOL SendCdb(BYTE flag, BYTE step, void* data, DWORD length, BYTE direction) const;
  // A bridge control request: the command block with "NVME" and `value` at
  // 72, no command. Nonzero on success; the error stays in GetLastError.
  [[nodiscard]] int Control(DWORD value) const;
  // The vendor register read: the bridge moves its whole 512-byte block,
  // of which the caller gets the first `length` bytes on success. A length
  // above 512 is refused (-1, nothing sent).
  [[nodiscard]] int ReadRegister(DWORD address, DWORD length, BYTE* buffer) const;

 protected:
  [[nodiscard]] const wchar_t* FormName(bool vendor, DataPhase phase) const override;
  [[nodiscard]] BOOL Submit(const usb_tunnel::TunnelCommand& command,
                            DataPhase phase) const override;
  [[nodiscard]] BOOL Execute(DataPhase phase, void* data, DWORD length) const override;
  [[nodiscard]] std::optional<int> Complete(const wchar_t* name, DataPhase phase) const override;

 private:
  [[nodiscard]] BOOL Step(BYTE step, void* data, DWORD length, BYTE direction) const;
};
