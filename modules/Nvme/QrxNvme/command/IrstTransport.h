// The Intel RST route: "IntelNvm" requests (IOCTL_SCSI_MINIPORT) on the SCSI
// adapter's handle, and the adapter's "IntelFw " firmware requests; the only
// caller of DeviceIoControl for them.
//
// Layout: SRB_IO_CONTROL (28 bytes), the drive's address {version 1, path
// id, target 0, LUN 0}, the 64-byte command at 32, the completion entry at
// 96, the data offset (164) and data length fields, the data from 164.
// Quirks: no direction field (the driver takes it from the opcode); the
// data length an operation claims may differ from its data area; command-set
// and vendor status codes (0x80 and above) count as success, and the header's
// ReturnCode is not judged.
#pragma once

#include <windows.h>

#include <span>

#include "command/NvmeCommand.h"
#include "command/NvmeVendorCommand.h"
#include "command/WindowsFirmware.h"

class IrstTransport {
 public:
  static constexpr DWORD kDataOffset = nvme_request::kIrstDataOffset;
  static constexpr DWORD kCompletionOffset = nvme_request::kIrstCompletionOffset;

  // An operation's request: its data area and the data length it claims.
  struct Layout {
    DWORD area = 4;
    DWORD dataLength = 4;
    bool pageAligned = false;  // the data area starts on a 4096-byte boundary
  };

  IrstTransport(HANDLE adapter, BYTE pathId) : adapter_(adapter), pathId_(pathId) {}

  [[nodiscard]] int Run(const NvmeCommand& command, const Layout& layout) const;
  // A vendor command: NSID and data area as its shape and IrstArea say.
  [[nodiscard]] int RunVendor(const NvmeVendorCommand& command) const;

  // The builder: header, address and command into request.size() bytes.
  [[nodiscard]] bool Build(std::span<BYTE> request, const nvme_request::CommandWords& words,
                           DWORD dataLength) const;
  // The sender: 1 when the call succeeded and SC is 0 or at least 0x80.
  [[nodiscard]] int Send(void* request, DWORD inLength, void* answer, DWORD outLength) const;

  [[nodiscard]] WindowsFirmware Firmware() const {
    return WindowsFirmware(adapter_, WindowsFirmware::Dialect::Irst, pathId_);
  }

 private:
  HANDLE adapter_;
  BYTE pathId_;
};
