// The maker's vendor commands in their generic shape on the Windows routes:
// opcode and sub-command, CDW10 = the data area in dwords, CDW12 as given,
// CDW13 = extra << 24 | sub-command << 16 | parameter, CDW14 as given.
#pragma once

#include <windows.h>

#include <span>

#include "command/NvmeCommand.h"

struct NvmeVendorCommand {
  BYTE opcode = 0;
  BYTE subCommand = 0;
  DWORD cdw12 = 0;
  WORD parameter = 0;  // CDW13 bits 15:0
  BYTE extra = 0;      // CDW13 bits 31:24
  DWORD cdw14 = 0;
  DataPhase phase = DataPhase::None;
  DWORD area = 0;  // data area bytes the request carries
  std::span<const BYTE> out{};
  std::span<BYTE> in{};
};

namespace vendor_command {

// The command words of the generic shape for a data area of `area` bytes.
[[nodiscard]] nvme_request::CommandWords Words(DWORD area, DWORD cdw12, BYTE opcode,
                                               BYTE subCommand, WORD parameter, BYTE extra,
                                               DWORD nsid);
// What a Windows route sends for the command, with the route's NSID.
[[nodiscard]] NvmeCommand ToCommand(const NvmeVendorCommand& command, DWORD nsid);

}  // namespace vendor_command
