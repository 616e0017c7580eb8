// The maker's vendor commands on the Windows routes: opcode and sub-command,
// CDW10 = the data area in dwords, CDW12 as given, CDW13 = extra << 24 |
// sub-command << 16 | parameter, CDW14 and CDW15 as given. The command's
// shape fixes the NSID each route carries; the Intel RST request may carry a
// larger data area than the other routes (the driver wants a page beside
// the data for most commands).
#pragma once

#include <windows.h>

#include <span>

#include "command/NvmeCommand.h"

// The builder shapes of the vendor commands. They differ in the fields
// their builders take and in the NSID: 1 on every Windows route for
// Namespace1; 1 on Intel RST for Generic, Configuration and Wide; else 0.
enum class VendorShape : BYTE { Generic, Bytes, Configuration, Wide, Split, Nand, Namespace1 };

// The Windows route a vendor request is built for.
enum class VendorRoute : BYTE { Ofa, Inbox, Irst };

// The data area of the Intel RST request beside the other routes' one.
enum class IrstArea : BYTE {
  Same,      // as on the other routes
  PlusPage,  // the other routes' area + 4096
  Empty,     // no data area at all
};

struct NvmeVendorCommand {
  BYTE opcode = 0;
  BYTE subCommand = 0;
  VendorShape shape = VendorShape::Generic;
  DWORD cdw12 = 0;
  WORD parameter = 0;  // CDW13 bits 15:0
  BYTE extra = 0;      // CDW13 bits 31:24
  DWORD cdw14 = 0;
  DWORD cdw15 = 0;
  DataPhase phase = DataPhase::None;
  DWORD area = 4;  // data area bytes on the OFA and inbox routes
  IrstArea irstArea = IrstArea::Same;
  std::span<const BYTE> out{};
  std::span<BYTE> in{};
  DWORD* dw0 = nullptr;  // completion dword 0, written on success
};

namespace vendor_command {

inline constexpr DWORD kIrstPage = 4096;

// The NSID a command of `shape` carries on `route`.
[[nodiscard]] DWORD ShapeNsid(VendorShape shape, VendorRoute route);
// The command words of the generic shape for a data area of `area` bytes.
[[nodiscard]] nvme_request::CommandWords Words(DWORD area, DWORD cdw12, BYTE opcode,
                                               BYTE subCommand, WORD parameter, BYTE extra,
                                               DWORD nsid);
// The data area the command's request carries on `route`.
[[nodiscard]] DWORD RouteArea(const NvmeVendorCommand& command, VendorRoute route);
// What `route` sends for the command.
[[nodiscard]] NvmeCommand ToCommand(const NvmeVendorCommand& command, VendorRoute route);

}  // namespace vendor_command
