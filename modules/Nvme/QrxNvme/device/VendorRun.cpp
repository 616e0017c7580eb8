// The vendor requests of the operations on each route, and the one refusal
// line of a request that cannot be sent.
#include <array>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

constexpr DWORD kUsbReplyBytes = 156;
constexpr BYTE kSubFirmwareMode = 0x03;

bool Sendable(const VendorRequest& request) {
  if (request.refusal == nullptr) return true;
  QRX_LOG(L"Vendor command 0x%02X/0x%02X refused: %s\n", request.windows.opcode,
          request.windows.subCommand, request.refusal);
  return false;
}

}  // namespace

int NvmeSSD::RunVendorOfa(const VendorRequest& request) {
  return Sendable(request) ? Ofa().RunVendor(request.windows) : 0;
}

int NvmeSSD::RunVendorInbox(const VendorRequest& request) {
  return Sendable(request) ? Inbox().RunVendor(request.windows) : 0;
}

int NvmeSSD::RunVendorIrst(const VendorRequest& request) {
  return Sendable(request) ? Irst().RunVendor(request.windows) : 0;
}

int NvmeSSD::RunVendorUsb(const wchar_t* variant, const VendorRequest& request) {
  return Sendable(request) ? Usb().RunVendor(variant, request.usb) : 0;
}

// The reply is laid out as an OFA request: completion dword 0 at 116, the
// data area at 152.
int NvmeSSD::ReadUsbReplyDword(const wchar_t* variant, DWORD cdw12, DWORD offset, DWORD* value) {
  std::array<BYTE, kUsbReplyBytes> reply{};
  const int result = Usb().RunVendor(variant, {.opcode = kVendorRead,
                                               .cdw12 = cdw12,
                                               .cdw13 = DWORD{kSubFirmwareMode} << 16,
                                               .phase = DataPhase::FromDevice,
                                               .data = reply.data(),
                                               .length = kUsbReplyBytes});
  if (result != 0) *value = nvme_request::DwordAt(reply.data(), kUsbReplyBytes, offset);
  return result;
}
