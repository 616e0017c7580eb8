#include "command/NvmeVendorCommand.h"

namespace vendor_command {

nvme_request::CommandWords Words(DWORD area, DWORD cdw12, BYTE opcode, BYTE subCommand,
                                 WORD parameter, BYTE extra, DWORD nsid) {
  nvme_request::CommandWords words;
  words.opcode = opcode;
  words.nsid = nsid;
  words.cdw10 = area / 4;
  words.cdw12 = cdw12;
  words.cdw13 = static_cast<DWORD>(extra) << 24 | static_cast<DWORD>(subCommand) << 16 | parameter;
  return words;
}

NvmeCommand ToCommand(const NvmeVendorCommand& command, DWORD nsid) {
  NvmeCommand out;
  out.words = Words(command.area, command.cdw12, command.opcode, command.subCommand,
                    command.parameter, command.extra, nsid);
  out.words.cdw14 = command.cdw14;
  out.phase = command.phase;
  out.out = command.out;
  out.in = command.in;
  return out;
}

}  // namespace vendor_command
