// Format NVM (LBA format 0, no secure erase) and Sanitize. Neither has an
// inbox route: there they answer 0 without sending.
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

namespace {

// Intel RST: Sanitize carries a 4100-byte data area, Format one byte less;
// both claim 4 bytes.
constexpr IrstTransport::Layout kIrstSanitize{.area = 4100, .dataLength = 4};
// Format's area is one byte shorter than Sanitize's, 4099 bytes, while both claim the same data
// length.
constexpr IrstTransport::Layout kIrstFormat{.area = kIrstSanitize.area - 1, .dataLength = 4};

// Bits 0-2 hold the action, bit 3 the unrestricted exit flag and bit 9 the no-deallocate flag, and
// higher bits of each argument are dropped. For example, action 2 with both flags 1 gives 2 | 8 |
// 512 = 0x20A.
DWORD SanitizeDword10(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  return (action & 7u) | (allowUnrestrictedExit & 1u) << 3 | (noDeallocate & 1u) << 9;
}

// Only the opcode, NSID and cdw10 are set here; every other field keeps the NvmeCommand default.
NvmeCommand AdminCommand(BYTE opcode, DWORD nsid, DWORD cdw10) {
  NvmeCommand command;
  command.words.opcode = opcode;
  command.words.nsid = nsid;
  command.words.cdw10 = cdw10;
  return command;
}

}  // namespace

// Format takes no arguments, so OnRoute gets only the four route entries, listed as USB, Intel
// RST, inbox and OFA.
int NvmeSSD::Format() {
  return OnRoute(&NvmeSSD::FormatNvmeUsb, &NvmeSSD::FormatIrstDriver, nullptr,
                 &NvmeSSD::FormatOfaDriver);
}

int NvmeSSD::FormatNvmeUsb() {
  // The USB format names namespace 1 and leaves cdw10 at zero, like the Windows routes.
  return Usb().Run(L"NvmeSSD::FormatNvmeUsb",
                   UsbStandardCommand::Same(NVME_ADMIN_COMMAND_FORMAT_NVM, {.nsid = 1}));
}

int NvmeSSD::FormatIrstDriver() {
  return Irst().Run(AdminCommand(NVME_ADMIN_COMMAND_FORMAT_NVM, 1, 0), kIrstFormat);
}

int NvmeSSD::FormatOfaDriver() {
  // An empty layout leaves the OFA transport's area and length field at their defaults.
  return Ofa().Run(AdminCommand(NVME_ADMIN_COMMAND_FORMAT_NVM, 1, 0), {});
}

int NvmeSSD::Sanitize(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  return OnRoute(&NvmeSSD::SanitizeNvmeUsb, &NvmeSSD::SanitizeIrstDriver, nullptr,
                 &NvmeSSD::SanitizeOfaDriver, action, allowUnrestrictedExit, noDeallocate);
}

int NvmeSSD::SanitizeNvmeUsb(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  // On USB, Sanitize names namespace 1, while the Intel RST and OFA routes send NSID 0.
  const DWORD cdw10 = SanitizeDword10(action, allowUnrestrictedExit, noDeallocate);
  return Usb().Run(
      L"NvmeSSD::SanitizeNvmeUsb",
      UsbStandardCommand::Same(NVME_ADMIN_COMMAND_SANITIZE, {.nsid = 1, .cdw10 = cdw10}));
}

int NvmeSSD::SanitizeIrstDriver(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  return Irst().Run(AdminCommand(NVME_ADMIN_COMMAND_SANITIZE, 0,
                                 SanitizeDword10(action, allowUnrestrictedExit, noDeallocate)),
                    kIrstSanitize);
}

int NvmeSSD::SanitizeOfaDriver(BYTE action, BYTE allowUnrestrictedExit, BYTE noDeallocate) {
  // Unlike Format, the OFA Sanitize asks for the length in the request field.
  const int result =
      Ofa().Run(AdminCommand(NVME_ADMIN_COMMAND_SANITIZE, 0,
                             SanitizeDword10(action, allowUnrestrictedExit, noDeallocate)),
                {.lengthField = OfaTransport::LengthField::Request});
  // The result is logged on success and on failure alike, then returned unchanged.
  QRX_LOG(L"%s -> Ret: %d   test\n", L"NvmeSSD::SanitizeOfaDriver", result);
  return result;
}
