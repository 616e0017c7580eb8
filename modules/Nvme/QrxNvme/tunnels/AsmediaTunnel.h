// The ASMedia tunnel: EA/EB 5A commands (16-byte CDBs) on the bridged disk.
// Steps: the 64-byte submission entry out (EA, 0x80), the execute step with
// the data (EB 0x81 for data in and none, EA 0x81 for data out), the 16-byte
// completion entry in (EB, 0x82); byte 4 of every CDB carries the data
// phase. Quirk: the completion's status code decides (not its type).
#pragma once

#include "tunnels/NvmeTunnel.h"

class AsmediaTunnel final : public NvmeTunnel {
 public:
  explicit AsmediaTunnel(HANDLE disk) : NvmeTunnel(disk) {}

  // One EA/EB 5A command for a caller outside a tunnelled command (the
  // bridge control of the power operations): byte 0 cdb0, byte 2 step,
  // bytes 3 and 4 as given, bytes 12-13 the length; direction 0 out, 1 in,
  // 2 none. Nonzero on success.
  [[nodiscard]] BOOL SendCdb(BYTE cdb0, BYTE step, BYTE cdb3, BYTE cdb4, void* data, DWORD length,
                             BYTE direction) const;

 protected:
  [[nodiscard]] const wchar_t* FormName(bool vendor, DataPhase phase) const override;
  [[nodiscard]] BOOL Submit(const usb_tunnel::TunnelCommand& command,
                            DataPhase phase) const override;
  [[nodiscard]] BOOL Execute(DataPhase phase, void* data, DWORD length) const override;
  [[nodiscard]] std::optional<int> Complete(const wchar_t* name, DataPhase phase) const override;

 private:
  [[nodiscard]] BOOL Step(BYTE cdb0, BYTE step, DataPhase phase, void* data, DWORD length,
                          BYTE direction) const;
};
