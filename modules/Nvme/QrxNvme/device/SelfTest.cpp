// Device Self-test: an OFA request, also in Intel RST mode; no USB or inbox
// route.
#include "device/NvmeSSD.h"

int NvmeSSD::StandardSelfTest(BYTE code) {
  if (GetUsbMode() != 0 || m_inbox == 1) return 0;
  NvmeCommand command;
  command.words.opcode = NVME_ADMIN_COMMAND_DEVICE_SELF_TEST;
  command.words.cdw10 = code;
  return Ofa().Run(command, {});
}
