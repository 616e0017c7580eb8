// Vendor command builders of the generic shape, one per Windows route:
// opcode and sub-command, CDW12 as given, CDW13 = extra << 24 | sub-command
// << 16 | parameter, CDW10 = the data area in dwords. The caller's request
// is already zeroed (and holds a write's data in its data area).
#include "command/NvmeRequest.h"
#include "command/VendorOperation.h"

using nvme_request::CommandWords;

namespace {

CommandWords VendorWords(DWORD dataArea, DWORD cdw12, BYTE opcode, BYTE subCommand, WORD parameter,
                         BYTE extra, DWORD nsid) {
  CommandWords words;
  words.opcode = opcode;
  words.nsid = nsid;
  words.cdw10 = dataArea / 4;
  words.cdw12 = cdw12;
  words.cdw13 = static_cast<DWORD>(extra) << 24 | static_cast<DWORD>(subCommand) << 16 | parameter;
  return words;
}

std::span<BYTE> CallerRequest(void* request, DWORD length) {
  return request != nullptr ? std::span<BYTE>(static_cast<BYTE*>(request), length)
                            : std::span<BYTE>();
}

DWORD DataArea(DWORD length, DWORD header) { return length >= header ? length - header : 0; }

}  // namespace

bool VendorOperation::BuildSrbCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                      BYTE subCommand, BYTE direction, WORD parameter, BYTE extra) {
  const DWORD dataArea = DataArea(length, nvme_request::kOfaDataOffset);
  return nvme_request::FillOfaRequest(
      CallerRequest(request, length),
      VendorWords(dataArea, cdw12, opcode, subCommand, parameter, extra, 0), direction,
      NVME_ADMIN_QUEUE, dataArea, length);
}

bool VendorOperation::BuildInboxCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                        BYTE subCommand, BYTE direction, WORD parameter,
                                        BYTE extra) {
  const DWORD dataArea = DataArea(length, nvme_request::kInboxDataOffset);
  return nvme_request::FillInboxCommand(
      CallerRequest(request, length),
      VendorWords(dataArea, cdw12, opcode, subCommand, parameter, extra, 0), direction);
}

// The Intel RST request carries no direction: the driver takes it from the
// opcode.
bool VendorOperation::BuildIrstCommand(void* request, DWORD length, DWORD cdw12, BYTE opcode,
                                       BYTE subCommand, BYTE /*direction*/, WORD parameter,
                                       BYTE extra) {
  const DWORD dataArea = DataArea(length, nvme_request::kIrstDataOffset);
  return nvme_request::FillIrstRequest(
      CallerRequest(request, length),
      VendorWords(dataArea, cdw12, opcode, subCommand, parameter, extra, 1),
      static_cast<BYTE>(m_scsiPathId), dataArea);
}
