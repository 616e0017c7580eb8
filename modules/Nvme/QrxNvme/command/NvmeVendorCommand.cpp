/*
 * Turns a vendor command description into the command one Windows route sends. RouteArea picks the
 * data area for the route. Words packs that area with the opcode, sub-command and CDW13 fields,
 * and ShapeNsid picks the NSID. ToCommand joins them with CDW14, CDW15, the data phase and the
 * caller's spans and dw0 pointer.
 */
#include "command/NvmeVendorCommand.h"

namespace vendor_command {

DWORD ShapeNsid(VendorShape shape, VendorRoute route) {
  switch (shape) {
    case VendorShape::Namespace1: return 1;
    case VendorShape::Generic:
    case VendorShape::Configuration:
    case VendorShape::Wide: return route == VendorRoute::Irst ? 1 : 0;
    case VendorShape::Bytes:
    case VendorShape::Split:
    case VendorShape::Nand: break;
  }
  // Bytes, Split and Nand, and any value outside the enum, carry NSID 0 on every route.
  return 0;
}

nvme_request::CommandWords Words(DWORD area, DWORD cdw12, BYTE opcode, BYTE subCommand,
                                 WORD parameter, BYTE extra, DWORD nsid) {
  nvme_request::CommandWords words;
  words.opcode = opcode;
  words.nsid = nsid;
  // CDW10 counts the area in whole dwords, rounding down: 4 bytes give 1, 4096 give 1024, 6 give
  // 1.
  words.cdw10 = area / 4;
  words.cdw12 = cdw12;
  // For example, extra 0x12, sub-command 0x34 and parameter 0x5678 give CDW13 0x12345678.
  words.cdw13 = static_cast<DWORD>(extra) << 24 | static_cast<DWORD>(subCommand) << 16 | parameter;
  return words;
}

DWORD RouteArea(const NvmeVendorCommand& command, VendorRoute route) {
  if (route != VendorRoute::Irst) return command.area;
  switch (command.irstArea) {
    case IrstArea::PlusPage: return command.area + kIrstPage;
    case IrstArea::Empty: return 0;
    case IrstArea::Same: break;
  }
  return command.area;
}

NvmeCommand ToCommand(const NvmeVendorCommand& command, VendorRoute route) {
  NvmeCommand out;
  out.words = Words(RouteArea(command, route), command.cdw12, command.opcode, command.subCommand,
                    command.parameter, command.extra, ShapeNsid(command.shape, route));
  out.words.cdw14 = command.cdw14;
  out.words.cdw15 = command.cdw15;
  out.phase = command.phase;
  out.out = command.out;
  out.in = command.in;
  out.dw0 = command.dw0;
  return out;
}

}  // namespace vendor_command
