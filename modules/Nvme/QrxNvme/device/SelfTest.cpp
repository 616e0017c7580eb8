// Device Self-test: an OFA request, also in Intel RST mode; no USB or inbox
// route.
#include "command/StandardCommand.h"
#include "device/NvmeSSD.h"

int NvmeSSD::StandardSelfTest(BYTE code) {
  if (GetUsbMode() != 0 || m_inbox == 1) return 0;
  constexpr DWORD kRequestBytes = nvme_request::kOfaDataOffset + 4;
  nvme_request::RequestBuffer request(kRequestBytes);
  nvme_request::CommandWords words;
  words.opcode = NVME_ADMIN_COMMAND_DEVICE_SELF_TEST;
  words.cdw10 = code;
  standard_command::OfaFields fields;
  fields.dataLengthField = 4;
  return standard_command::SendOfa(*this, m_controllerHandle, request, words, fields);
}
