// The vendor memory family: controller registers and memory (ReadReg,
// WriteReg), raw blocks (ReadBlk, WriteBlk), LBAs (ReadLba), the physical
// address of an LBA (GetPba) and the L2P bitmap (ReadL2pBitMap). The Windows
// routes carry a register length padded to whole dwords; the USB route the
// plain length in CDW13.
#include <algorithm>
#include <cstring>

#include "device/NvmeSSD.h"

namespace {

using namespace vendor_request;

// Sub-command codes of the vendor request, one for each operation in this file.
constexpr BYTE kSubRegister = 0x00;
constexpr BYTE kSubBlock = 0x01;
constexpr BYTE kSubLba = 0x02;
constexpr BYTE kSubPba = 0x03;
constexpr BYTE kSubL2pBitmap = 0x12;
// The Windows routes always fetch this many bytes of the bitmap, whatever the caller's length.
constexpr DWORD kBitmapBytes = 4096;
// Byte offset in the USB reply where ReadUsbReplyDword takes the PBA dword.
constexpr DWORD kPbaReplyOffset = 152;

// SetParameter receives both the padded and the plain length, so each route can carry the one it
// needs.
VendorRequest ReadRegRequest(DWORD address, DWORD length, BYTE* buffer) {
  const DWORD padded = Padded(length);
  VendorRequest request = Read(kSubRegister, VendorShape::Generic, padded, buffer, length, length);
  SetWords(request, address);
  SetParameter(request, padded, length);
  // Only register reads set jmicronWholeBlock; WriteRegRequest leaves it unset.
  request.usb.jmicronWholeBlock = true;
  return request;
}

VendorRequest WriteRegRequest(DWORD address, DWORD length, BYTE* buffer) {
  const DWORD padded = Padded(length);
  VendorRequest request = Write(kSubRegister, VendorShape::Generic, padded, buffer, length, length);
  SetWords(request, address);
  SetParameter(request, padded, length);
  return request;
}

// Blocks and LBAs move count x 512 bytes on the Windows routes and
// byteLength bytes on the USB route; the caller's buffer holds byteLength.
VendorRequest BlocksRequest(VendorRequest request, DWORD count, DWORD byteLength) {
  request.windows.irstArea = IrstArea::PlusPage;
  SetParameter(request, count);
  // The product is taken as 64 bits, so a large count cannot wrap before the check. For example,
  // count 8 gives 4096 bytes.
  RequireBuffer(request, static_cast<ULONGLONG>(count) * kBlockBytes, byteLength);
  return request;
}

VendorRequest ReadBlkRequest(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  const DWORD bytes = BlockBytes(count);
  VendorRequest request = Read(kSubBlock, VendorShape::Generic, bytes, buffer, bytes, byteLength);
  SetWords(request, address);
  return BlocksRequest(request, count, byteLength);
}

VendorRequest WriteBlkRequest(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  const DWORD bytes = BlockBytes(count);
  VendorRequest request = Write(kSubBlock, VendorShape::Generic, bytes, buffer, bytes, byteLength);
  SetWords(request, address);
  return BlocksRequest(request, count, byteLength);
}

VendorRequest ReadLbaRequest(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer) {
  const DWORD bytes = BlockBytes(count);
  VendorRequest request = Read(kSubLba, VendorShape::Wide, bytes, buffer, bytes, byteLength);
  // Low dword first, then high: lba 0x100000002 gives words 2 and 1.
  SetWords(request, static_cast<DWORD>(lba), static_cast<DWORD>(lba >> 32));
  return BlocksRequest(request, count, byteLength);
}

VendorRequest GetPbaRequest(DWORD value, BYTE* out) {
  // The reply is four bytes, copied into out. The last argument is 0, unlike the other reads.
  VendorRequest request = Read(kSubPba, VendorShape::Generic, 4, out, 4, 0);
  request.windows.irstArea = IrstArea::PlusPage;
  SetWords(request, value);
  return request;
}

// The Windows routes read the whole 4096-byte bitmap and hand over what
// the caller's length holds of it.
VendorRequest ReadL2pBitMapRequest(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer) {
  // The caller receives at most 4096 bytes: length 512 takes the first 512, and length 8192 is
  // capped at 4096.
  VendorRequest request = Read(kSubL2pBitmap, VendorShape::Split, kBitmapBytes, buffer,
                               std::min(length, kBitmapBytes), length);
  // High dword first, then low: the reverse of ReadLbaRequest's order.
  SetWords(request, static_cast<DWORD>(start >> 32), static_cast<DWORD>(start));
  SetParameter(request, nlb);
  return request;
}

}  // namespace

// OnRoute calls one of the four route methods with the same arguments. Each route builds the same
// request and differs only in its runner.
int NvmeSSD::ReadReg(DWORD address, DWORD length, BYTE* buffer) {
  return OnRoute(&NvmeSSD::ReadRegUsb, &NvmeSSD::ReadRegIrstDriver, &NvmeSSD::ReadRegInboxDriver,
                 &NvmeSSD::ReadRegOfaDriver, address, length, buffer);
}

// UsbNvmeReset and JmicronLinkReset call ReadRegUsb and WriteRegUsb directly, whatever the route.
int NvmeSSD::ReadRegUsb(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::ReadRegUsb", ReadRegRequest(address, length, buffer));
}

int NvmeSSD::ReadRegIrstDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorIrst(ReadRegRequest(address, length, buffer));
}

int NvmeSSD::ReadRegInboxDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorInbox(ReadRegRequest(address, length, buffer));
}

int NvmeSSD::ReadRegOfaDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorOfa(ReadRegRequest(address, length, buffer));
}

// The write counterpart of ReadReg, with the same padding but without jmicronWholeBlock.
int NvmeSSD::WriteReg(DWORD address, DWORD length, BYTE* buffer) {
  return OnRoute(&NvmeSSD::WriteRegUsb, &NvmeSSD::WriteRegIrstDriver, &NvmeSSD::WriteRegInboxDriver,
                 &NvmeSSD::WriteRegOfaDriver, address, length, buffer);
}

int NvmeSSD::WriteRegUsb(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::WriteRegUsb", WriteRegRequest(address, length, buffer));
}

int NvmeSSD::WriteRegIrstDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorIrst(WriteRegRequest(address, length, buffer));
}

int NvmeSSD::WriteRegInboxDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorInbox(WriteRegRequest(address, length, buffer));
}

int NvmeSSD::WriteRegOfaDriver(DWORD address, DWORD length, BYTE* buffer) {
  return RunVendorOfa(WriteRegRequest(address, length, buffer));
}

// count is in 512-byte blocks, while byteLength is what the caller's buffer holds.
int NvmeSSD::ReadBlk(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return OnRoute(&NvmeSSD::ReadBlkUsb, &NvmeSSD::ReadBlkIrstDriver, &NvmeSSD::ReadBlkInboxDriver,
                 &NvmeSSD::ReadBlkOfaDriver, address, count, byteLength, buffer);
}

int NvmeSSD::ReadBlkUsb(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::ReadBlkUsb", ReadBlkRequest(address, count, byteLength, buffer));
}

int NvmeSSD::ReadBlkIrstDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorIrst(ReadBlkRequest(address, count, byteLength, buffer));
}

int NvmeSSD::ReadBlkInboxDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorInbox(ReadBlkRequest(address, count, byteLength, buffer));
}

int NvmeSSD::ReadBlkOfaDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorOfa(ReadBlkRequest(address, count, byteLength, buffer));
}

int NvmeSSD::WriteBlk(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return OnRoute(&NvmeSSD::WriteBlkUsb, &NvmeSSD::WriteBlkIrstDriver, &NvmeSSD::WriteBlkInboxDriver,
                 &NvmeSSD::WriteBlkOfaDriver, address, count, byteLength, buffer);
}

int NvmeSSD::WriteBlkUsb(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::WriteBlkUsb", WriteBlkRequest(address, count, byteLength, buffer));
}

int NvmeSSD::WriteBlkIrstDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorIrst(WriteBlkRequest(address, count, byteLength, buffer));
}

int NvmeSSD::WriteBlkInboxDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorInbox(WriteBlkRequest(address, count, byteLength, buffer));
}

int NvmeSSD::WriteBlkOfaDriver(DWORD address, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorOfa(WriteBlkRequest(address, count, byteLength, buffer));
}

// The LBA is 64 bits and is split into two words in ReadLbaRequest.
int NvmeSSD::ReadLba(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer) {
  return OnRoute(&NvmeSSD::ReadLbaUsb, &NvmeSSD::ReadLbaIrstDriver, &NvmeSSD::ReadLbaInboxDriver,
                 &NvmeSSD::ReadLbaOfaDriver, lba, count, byteLength, buffer);
}

int NvmeSSD::ReadLbaUsb(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::ReadLbaUsb", ReadLbaRequest(lba, count, byteLength, buffer));
}

int NvmeSSD::ReadLbaIrstDriver(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorIrst(ReadLbaRequest(lba, count, byteLength, buffer));
}

int NvmeSSD::ReadLbaInboxDriver(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorInbox(ReadLbaRequest(lba, count, byteLength, buffer));
}

int NvmeSSD::ReadLbaOfaDriver(ULONGLONG lba, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorOfa(ReadLbaRequest(lba, count, byteLength, buffer));
}

// The USB route does not build GetPbaRequest. It reads the PBA from the reply at kPbaReplyOffset.
int NvmeSSD::GetPba(DWORD value, BYTE* out) {
  return OnRoute(&NvmeSSD::GetPbaUsb, &NvmeSSD::GetPbaIrstDriver, &NvmeSSD::GetPbaInboxDriver,
                 &NvmeSSD::GetPbaOfaDriver, value, out);
}

int NvmeSSD::GetPbaIrstDriver(DWORD value, BYTE* out) {
  return RunVendorIrst(GetPbaRequest(value, out));
}

int NvmeSSD::GetPbaInboxDriver(DWORD value, BYTE* out) {
  return RunVendorInbox(GetPbaRequest(value, out));
}

int NvmeSSD::GetPbaOfaDriver(DWORD value, BYTE* out) {
  return RunVendorOfa(GetPbaRequest(value, out));
}

// There is no IRST route: OnRouteWithoutIrst dispatches to USB, inbox or OFA only.
int NvmeSSD::ReadL2pBitMap(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer) {
  return OnRouteWithoutIrst(&NvmeSSD::ReadL2pBitMapUsb, &NvmeSSD::ReadL2pBitMapInboxDriver,
                            &NvmeSSD::ReadL2pBitMapOfaDriver, start, nlb, length, buffer);
}

int NvmeSSD::ReadL2pBitMapUsb(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::ReadL2pBitMapUsb",
                      ReadL2pBitMapRequest(start, nlb, length, buffer));
}

int NvmeSSD::ReadL2pBitMapInboxDriver(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer) {
  return RunVendorInbox(ReadL2pBitMapRequest(start, nlb, length, buffer));
}

int NvmeSSD::ReadL2pBitMapOfaDriver(ULONGLONG start, DWORD nlb, DWORD length, BYTE* buffer) {
  return RunVendorOfa(ReadL2pBitMapRequest(start, nlb, length, buffer));
}

// The maker's bridge and the tunnels answer with the reply of an OFA
// request; the PBA is the first dword of its data area.
int NvmeSSD::GetPbaUsb(DWORD value, BYTE* out) {
  DWORD pba = 0;
  // A null out returns 0 before any request is sent.
  if (out == nullptr || !ReadUsbReplyDword(L"NvmeSSD::GetPbaUsb", value, kPbaReplyOffset, &pba))
    return 0;
  // memcpy writes the dword byte by byte, so out needs no alignment.
  std::memcpy(out, &pba, sizeof pba);
  return 1;
}
