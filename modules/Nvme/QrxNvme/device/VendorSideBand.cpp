// The side bands behind the controller: the ENE embedded controller and
// I2C (sub-command 0x10), QNM (0x11), MDIO (opcodes 0xC0 and 0xC1) and eMMC.
// ENE, I2C and QNM have no USB route. Their transfers are padded to whole
// dwords on the Windows routes: exactly the caller's bytes are moved, the
// pad is zero on the way out and dropped on the way in.
#include "device/NvmeSSD.h"

namespace {

using namespace vendor_request;

constexpr BYTE kSubEneI2c = 0x10;
constexpr BYTE kSubQnm = 0x11;
constexpr BYTE kOpMdioRead = 0xC0;
constexpr BYTE kOpMdioWrite = 0xC1;
// The MDIO sub-commands travel under their own opcodes (0xC0/0xC1) instead of the read/write
// opcodes, because Mdio overwrites the opcode on both halves.
constexpr BYTE kSubMdioRead = 0x05;
constexpr BYTE kSubMdioWrite = 0x04;
constexpr BYTE kSubEmmcRead = 0x08;
constexpr BYTE kSubEmmcWrite = 0x09;
constexpr DWORD kMdioWordBytes = 4;

// CDW12 of ENE: the register with its two bytes swapped in bits 31:16, the
// device in bits 7:0.
DWORD EneAddress(BYTE device, WORD reg) {
  // For example, register 0x1234 and device 0x50 give the swapped value 0x3412 and CDW12
  // 0x34120050.
  const DWORD swapped = static_cast<DWORD>((reg & 0xFF) << 8 | reg >> 8);
  return swapped << 16 | device;
}

VendorRequest EneI2c(VendorRequest request, DWORD cdw12, DWORD length, BYTE extra) {
  // The parameter word carries the caller's exact length while the area is the padded one. For
  // example, length 5 gives an 8-byte area, 5 bytes moved and parameter 5. A length above 0xFFFF
  // is refused here by SetParameter.
  SetWords(request, cdw12);
  SetParameter(request, length);
  SetExtra(request, extra);
  return request;
}

VendorRequest EneReadRequest(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer) {
  // The USB length is 0 because there is no USB route for this request; the caller's length is
  // both the copy count and, padded, the Windows area.
  return EneI2c(Read(kSubEneI2c, VendorShape::Generic, Padded(length), buffer, length, 0),
                EneAddress(device, reg), length, extra);
}

VendorRequest EneWriteRequest(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer) {
  return EneI2c(Write(kSubEneI2c, VendorShape::Generic, Padded(length), buffer, length, 0),
                EneAddress(device, reg), length, extra);
}

// I2C shares sub-command 0x10 with ENE. Here the caller's address goes straight into CDW12 and
// extra stays 0.
VendorRequest I2CReadRequest(DWORD address, DWORD length, BYTE* buffer) {
  return EneI2c(Read(kSubEneI2c, VendorShape::Generic, Padded(length), buffer, length, 0), address,
                length, 0);
}

VendorRequest I2CWriteRequest(DWORD address, DWORD length, BYTE* buffer) {
  return EneI2c(Write(kSubEneI2c, VendorShape::Generic, Padded(length), buffer, length, 0), address,
                length, 0);
}

VendorRequest QnmReadRequest(WORD address, DWORD length, BYTE* buffer) {
  // SetParameter is not called, so the length reaches the drive only as the padded area, and the
  // parameter word keeps whatever Base left.
  VendorRequest request = Read(kSubQnm, VendorShape::Generic, Padded(length), buffer, length, 0);
  SetWords(request, address);
  return request;
}

// The write carries its length in CDW12 bits 31:16.
VendorRequest QnmWriteRequest(WORD address, DWORD length, BYTE* buffer) {
  VendorRequest request = Write(kSubQnm, VendorShape::Generic, Padded(length), buffer, length, 0);
  // The check comes first because `length << 16` would drop any bits above 16. For example, length
  // 0x20 with address 0x1000 gives CDW12 0x00201000.
  if (length > kMaxWord) Refuse(request, L"length above 16 bits");
  SetWords(request, length << 16 | address);
  return request;
}

// Uses Control's default IrstArea::PlusPage and carries no parameter, words or data.
VendorRequest QnmResetRequest() { return Control(kSubQnm, VendorShape::Generic); }

// MDIO moves count 32-bit words, on the USB route too (where the count
// alone as the byte length would lose three quarters of the registers).
DWORD MdioAddress(BYTE flag, BYTE page, BYTE addr) {
  // Flag goes in bits 31:30, page from bit 21 and addr from bit 16. For example, flag 1, page 2
  // and addr 3 give 0x40430000.
  return static_cast<DWORD>(flag) << 30 | static_cast<DWORD>(page) << 21 |
         static_cast<DWORD>(addr) << 16;
}

VendorRequest Mdio(VendorRequest request, BYTE opcode, BYTE flag, BYTE page, BYTE addr,
                   DWORD count) {
  // Both halves are changed because Read and Write set kVendorRead or kVendorWrite; the MDIO
  // sub-command set by them is kept.
  request.windows.opcode = opcode;
  request.usb.opcode = opcode;
  SetWords(request, MdioAddress(flag, page, addr));
  // The parameter is the word count, not a byte count. For example, count 4 gives a 16-byte
  // transfer with parameter 4. A count above 0xFFFF makes Units give 0 and is refused here.
  SetParameter(request, count);
  return request;
}

VendorRequest MdioReadRequest(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  // The same byte count serves as the Windows area, the copy count and the USB length, so every
  // route moves the same bytes.
  const DWORD bytes = Units(count, kMdioWordBytes);
  return Mdio(Read(kSubMdioRead, VendorShape::Generic, bytes, buffer, bytes, bytes), kOpMdioRead,
              flag, page, addr, count);
}

VendorRequest MdioWriteRequest(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  const DWORD bytes = Units(count, kMdioWordBytes);
  return Mdio(Write(kSubMdioWrite, VendorShape::Generic, bytes, buffer, bytes, bytes), kOpMdioWrite,
              flag, page, addr, count);
}

// The eMMC commands carry a length but no data phase.
VendorRequest Emmc(BYTE subCommand, DWORD a, DWORD b, DWORD length) {
  // Control gives no data phase, so the length travels only in the parameter word, with a and b in
  // CDW12 and CDW14.
  VendorRequest request = Control(subCommand, VendorShape::Wide, IrstArea::Same);
  SetWords(request, a, b);
  SetParameter(request, length);
  return request;
}

VendorRequest EmmcReadRequest(DWORD a, DWORD b, DWORD length) {
  return Emmc(kSubEmmcRead, a, b, length);
}

VendorRequest EmmcWriteRequest(DWORD a, DWORD b, DWORD length) {
  return Emmc(kSubEmmcWrite, a, b, length);
}

}  // namespace

int NvmeSSD::EneRead(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer) {
  // The first handler slot is null here, as it is for ENE, I2C and QNM, whereas MdioRead passes a
  // USB handler in that slot.
  return OnRouteWithoutIrst(nullptr, &NvmeSSD::EneReadInboxDriver, &NvmeSSD::EneReadOfaDriver,
                            device, extra, reg, length, buffer);
}

int NvmeSSD::EneReadInboxDriver(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer) {
  // Each route variant rebuilds the request from the same arguments, so the choice of route never
  // changes the command words.
  return RunVendorInbox(EneReadRequest(device, extra, reg, length, buffer));
}

int NvmeSSD::EneReadOfaDriver(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer) {
  return RunVendorOfa(EneReadRequest(device, extra, reg, length, buffer));
}

int NvmeSSD::EneWrite(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer) {
  return OnRouteWithoutIrst(nullptr, &NvmeSSD::EneWriteInboxDriver, &NvmeSSD::EneWriteOfaDriver,
                            device, extra, reg, length, buffer);
}

int NvmeSSD::EneWriteInboxDriver(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer) {
  return RunVendorInbox(EneWriteRequest(device, extra, reg, length, buffer));
}

int NvmeSSD::EneWriteOfaDriver(BYTE device, BYTE extra, WORD reg, DWORD length, BYTE* buffer) {
  return RunVendorOfa(EneWriteRequest(device, extra, reg, length, buffer));
}

int NvmeSSD::I2CRead(DWORD address, DWORD length, BYTE* buffer) {
  return OnRouteWithoutIrst(nullptr, &NvmeSSD::I2CReadInboxDriver, &NvmeSSD::I2CReadOfaDriver,
                            address, length, buffer);
}

int NvmeSSD::I2CReadInboxDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorInbox(I2CReadRequest(address, length, buffer));
}

int NvmeSSD::I2CReadOfaDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorOfa(I2CReadRequest(address, length, buffer));
}

int NvmeSSD::I2CWrite(DWORD address, DWORD length, BYTE* buffer) {
  return OnRouteWithoutIrst(nullptr, &NvmeSSD::I2CWriteInboxDriver, &NvmeSSD::I2CWriteOfaDriver,
                            address, length, buffer);
}

int NvmeSSD::I2CWriteInboxDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorInbox(I2CWriteRequest(address, length, buffer));
}

int NvmeSSD::I2CWriteOfaDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorOfa(I2CWriteRequest(address, length, buffer));
}

int NvmeSSD::QnmRead(WORD address, DWORD length, BYTE* buffer) {
  return OnRouteWithoutIrst(nullptr, &NvmeSSD::QnmReadInboxDriver, &NvmeSSD::QnmReadOfaDriver,
                            address, length, buffer);
}

int NvmeSSD::QnmReadInboxDriver(WORD address, DWORD length, BYTE* buffer) {
  return RunVendorInbox(QnmReadRequest(address, length, buffer));
}

int NvmeSSD::QnmReadOfaDriver(WORD address, DWORD length, BYTE* buffer) {
  return RunVendorOfa(QnmReadRequest(address, length, buffer));
}

int NvmeSSD::QnmWrite(WORD address, DWORD length, BYTE* buffer) {
  return OnRouteWithoutIrst(nullptr, &NvmeSSD::QnmWriteInboxDriver, &NvmeSSD::QnmWriteOfaDriver,
                            address, length, buffer);
}

int NvmeSSD::QnmWriteInboxDriver(WORD address, DWORD length, BYTE* buffer) {
  return RunVendorInbox(QnmWriteRequest(address, length, buffer));
}

int NvmeSSD::QnmWriteOfaDriver(WORD address, DWORD length, BYTE* buffer) {
  return RunVendorOfa(QnmWriteRequest(address, length, buffer));
}

int NvmeSSD::QnmReset() {
  return OnRouteWithoutIrst(nullptr, &NvmeSSD::QnmResetInboxDriver, &NvmeSSD::QnmResetOfaDriver);
}

int NvmeSSD::QnmResetInboxDriver() { return RunVendorInbox(QnmResetRequest()); }

int NvmeSSD::QnmResetOfaDriver() { return RunVendorOfa(QnmResetRequest()); }

int NvmeSSD::MdioRead(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  // MDIO is the only side band here given a USB handler, but it still has none for IRST.
  return OnRouteWithoutIrst(&NvmeSSD::MdioReadUsb, &NvmeSSD::MdioReadInboxDriver,
                            &NvmeSSD::MdioReadOfaDriver, flag, page, addr, count, buffer);
}

int NvmeSSD::MdioReadUsb(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::MdioReadUsb", MdioReadRequest(flag, page, addr, count, buffer));
}

int NvmeSSD::MdioReadInboxDriver(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  return RunVendorInbox(MdioReadRequest(flag, page, addr, count, buffer));
}

int NvmeSSD::MdioReadOfaDriver(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  return RunVendorOfa(MdioReadRequest(flag, page, addr, count, buffer));
}

int NvmeSSD::MdioWrite(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  return OnRouteWithoutIrst(&NvmeSSD::MdioWriteUsb, &NvmeSSD::MdioWriteInboxDriver,
                            &NvmeSSD::MdioWriteOfaDriver, flag, page, addr, count, buffer);
}

int NvmeSSD::MdioWriteUsb(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::MdioWriteUsb", MdioWriteRequest(flag, page, addr, count, buffer));
}

int NvmeSSD::MdioWriteInboxDriver(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  return RunVendorInbox(MdioWriteRequest(flag, page, addr, count, buffer));
}

int NvmeSSD::MdioWriteOfaDriver(BYTE flag, BYTE page, BYTE addr, DWORD count, BYTE* buffer) {
  return RunVendorOfa(MdioWriteRequest(flag, page, addr, count, buffer));
}

int NvmeSSD::EmmcRead(DWORD a, DWORD b, DWORD length) {
  // eMMC goes through OnRoute with handlers for all four routes, unlike the other side bands in
  // this file.
  return OnRoute(&NvmeSSD::EmmcReadUsb, &NvmeSSD::EmmcReadIrstDriver, &NvmeSSD::EmmcReadInboxDriver,
                 &NvmeSSD::EmmcReadOfaDriver, a, b, length);
}

int NvmeSSD::EmmcReadUsb(DWORD a, DWORD b, DWORD length) {
  // The variant string names this method to Usb().RunVendor, as it does on every USB variant.
  return RunVendorUsb(L"NvmeSSD::EmmcReadUsb", EmmcReadRequest(a, b, length));
}

int NvmeSSD::EmmcReadIrstDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorIrst(EmmcReadRequest(a, b, length));
}

int NvmeSSD::EmmcReadInboxDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorInbox(EmmcReadRequest(a, b, length));
}

int NvmeSSD::EmmcReadOfaDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorOfa(EmmcReadRequest(a, b, length));
}

int NvmeSSD::EmmcWrite(DWORD a, DWORD b, DWORD length) {
  return OnRoute(&NvmeSSD::EmmcWriteUsb, &NvmeSSD::EmmcWriteIrstDriver,
                 &NvmeSSD::EmmcWriteInboxDriver, &NvmeSSD::EmmcWriteOfaDriver, a, b, length);
}

int NvmeSSD::EmmcWriteUsb(DWORD a, DWORD b, DWORD length) {
  return RunVendorUsb(L"NvmeSSD::EmmcWriteUsb", EmmcWriteRequest(a, b, length));
}

int NvmeSSD::EmmcWriteIrstDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorIrst(EmmcWriteRequest(a, b, length));
}

int NvmeSSD::EmmcWriteInboxDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorInbox(EmmcWriteRequest(a, b, length));
}

int NvmeSSD::EmmcWriteOfaDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorOfa(EmmcWriteRequest(a, b, length));
}
