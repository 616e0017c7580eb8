// The vendor register read (opcode 0xFA, sub-command 0x00) on every route:
// the first member of the vendor command set. The Windows routes carry the
// length padded to whole dwords (in CDW13 bits 15:0 and the data area); the
// USB route the plain length in CDW13.
#include "device/NvmeSSD.h"

namespace {

constexpr BYTE kVendorRead = 0xFA;
constexpr BYTE kSubReadReg = 0x00;

DWORD Padded(DWORD length) { return (length + 3) & ~DWORD{3}; }

NvmeVendorCommand ReadRegCommand(DWORD address, DWORD length, BYTE* buffer) {
  const DWORD padded = Padded(length);
  return {.opcode = kVendorRead,
          .subCommand = kSubReadReg,
          .cdw12 = address,
          .parameter = static_cast<WORD>(padded),
          .phase = DataPhase::FromDevice,
          .area = padded,
          .in = {buffer, buffer != nullptr ? length : 0}};
}

}  // namespace

int NvmeSSD::ReadReg(DWORD address, DWORD length, BYTE* buffer) {
  return OnRoute(&NvmeSSD::ReadRegUsb, &NvmeSSD::ReadRegIrstDriver, &NvmeSSD::ReadRegInboxDriver,
                 &NvmeSSD::ReadRegOfaDriver, address, length, buffer);
}

int NvmeSSD::ReadRegOfaDriver(DWORD address, DWORD length, BYTE* buffer) {
  return Ofa().RunVendor(ReadRegCommand(address, length, buffer));
}

int NvmeSSD::ReadRegInboxDriver(DWORD address, DWORD length, BYTE* buffer) {
  return Inbox().RunVendor(ReadRegCommand(address, length, buffer));
}

int NvmeSSD::ReadRegIrstDriver(DWORD address, DWORD length, BYTE* buffer) {
  return Irst().RunVendor(ReadRegCommand(address, length, buffer));
}

int NvmeSSD::ReadRegUsb(DWORD address, DWORD length, BYTE* buffer) {
  return Usb().RunVendor(L"NvmeSSD::ReadRegUsb", {.opcode = kVendorRead,
                                                  .cdw12 = address,
                                                  .cdw13 = length,
                                                  .phase = DataPhase::FromDevice,
                                                  .data = buffer,
                                                  .length = length,
                                                  .jmicronWholeBlock = true});
}
