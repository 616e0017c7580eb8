// Format NVM (LBA format 0, no secure erase) and Sanitize. Neither has an
// inbox route: there they answer 0 without sending.
#include "command/StandardCommand.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

using nvme_request::CommandWords;
using nvme_request::RequestBuffer;

namespace {

constexpr DWORD kOfaNoDataRequest = nvme_request::kOfaDataOffset + 4;  // 156
constexpr DWORD kIrstSanitizeRequest = 4264;
constexpr DWORD kIrstFormatRequest = kIrstSanitizeRequest - 1;
constexpr DWORD kNoDataLength = 4;

DWORD SanitizeDword10(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  return (action & 7u) | (allowUnrestrictedExit & 1u) << 3 | (noDeallocate & 1u) << 9;
}

CommandWords Words(BYTE opcode, DWORD nsid, DWORD cdw10) {
  CommandWords words;
  words.opcode = opcode;
  words.nsid = nsid;
  words.cdw10 = cdw10;
  return words;
}

}  // namespace

int NvmeSSD::Format() {
  switch (Route()) {
    case NvmeRoute::Usb: return FormatNvmeUsb();
    case NvmeRoute::Irst: return FormatIrstDriver();
    case NvmeRoute::Inbox: return 0;
    case NvmeRoute::Ofa: break;
  }
  return FormatOfaDriver();
}

int NvmeSSD::FormatNvmeUsb() {
  return UsbResult(L"NvmeSSD::FormatNvmeUsb",
                   UsbNoDataCommand(1, NVME_ADMIN_COMMAND_FORMAT_NVM, 0));
}

int NvmeSSD::FormatIrstDriver() {
  RequestBuffer request(kIrstFormatRequest);
  return standard_command::SendIrst(*this, m_controllerHandle, request,
                                    Words(NVME_ADMIN_COMMAND_FORMAT_NVM, 1, 0),
                                    static_cast<BYTE>(m_scsiPathId), kNoDataLength);
}

int NvmeSSD::FormatOfaDriver() {
  RequestBuffer request(kOfaNoDataRequest);
  standard_command::OfaFields fields;
  fields.dataLengthField = kNoDataLength;
  return standard_command::SendOfa(*this, m_controllerHandle, request,
                                   Words(NVME_ADMIN_COMMAND_FORMAT_NVM, 1, 0), fields);
}

int NvmeSSD::Sanitize(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  switch (Route()) {
    case NvmeRoute::Usb: return SanitizeNvmeUsb(action, allowUnrestrictedExit, noDeallocate);
    case NvmeRoute::Irst: return SanitizeIrstDriver(action, allowUnrestrictedExit, noDeallocate);
    case NvmeRoute::Inbox: return 0;
    case NvmeRoute::Ofa: break;
  }
  return SanitizeOfaDriver(action, allowUnrestrictedExit, noDeallocate);
}

int NvmeSSD::SanitizeNvmeUsb(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  const DWORD cdw10 = SanitizeDword10(action, allowUnrestrictedExit, noDeallocate);
  return UsbResult(L"NvmeSSD::SanitizeNvmeUsb",
                   UsbNoDataCommand(1, NVME_ADMIN_COMMAND_SANITIZE, cdw10));
}

int NvmeSSD::SanitizeIrstDriver(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  RequestBuffer request(kIrstSanitizeRequest);
  return standard_command::SendIrst(
      *this, m_controllerHandle, request,
      Words(NVME_ADMIN_COMMAND_SANITIZE, 0,
            SanitizeDword10(action, allowUnrestrictedExit, noDeallocate)),
      static_cast<BYTE>(m_scsiPathId), kNoDataLength);
}

int NvmeSSD::SanitizeOfaDriver(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  RequestBuffer request(kOfaNoDataRequest);
  standard_command::OfaFields fields;
  fields.dataLengthField = kOfaNoDataRequest;
  const int result =
      standard_command::SendOfa(*this, m_controllerHandle, request,
                                Words(NVME_ADMIN_COMMAND_SANITIZE, 0,
                                      SanitizeDword10(action, allowUnrestrictedExit, noDeallocate)),
                                fields);
  QRX_LOG(L"%s -> Ret: %d   test\n", L"NvmeSSD::SanitizeOfaDriver", result);
  return result;
}
