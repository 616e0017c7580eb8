/*
 * Builds VendorRequest values that carry one vendor operation in two forms at once, the Windows
 * command and the USB command words, and keeps both halves in step. Base fills both halves from
 * one opcode and sub-command. Read, Write and Control add the data phase and the buffer. SetWords,
 * SetParameter, SetBytes and SetExtra then write each field into both halves. Failed checks do not
 * stop the build: they record a reason through Refuse, and the first reason wins, so a caller can
 * finish building and test `refusal` once before sending.
 */
#include "device/VendorRequest.h"

#include <algorithm>
#include <cstring>

namespace vendor_request {

namespace {

constexpr std::size_t kTextBytes = 255;

DWORD UsbCdw13(BYTE subCommand, DWORD parameter, BYTE extra) {
  // Extra goes in bits 31:24, the sub-command in 23:16 and the parameter in the low bits. For
  // example, sub-command 0x43, parameter 2 and extra 1 give 0x01430002. The parameter is not
  // masked, so a value above 16 bits would spill into the sub-command; SetParameter refuses such
  // values before calling this.
  return static_cast<DWORD>(extra) << 24 | static_cast<DWORD>(subCommand) << 16 | parameter;
}

BYTE SubCommandOf(const VendorRequest& request) { return request.windows.subCommand; }

VendorRequest Base(BYTE opcode, BYTE subCommand, VendorShape shape, DataPhase phase, DWORD area,
                   IrstArea irstArea) {
  VendorRequest request;
  request.windows = {.opcode = opcode,
                     .subCommand = subCommand,
                     .shape = shape,
                     .phase = phase,
                     .area = area,
                     .irstArea = irstArea};
  // The USB half starts with parameter and extra at zero; SetParameter and SetExtra rebuild cdw13
  // later.
  request.usb = {.opcode = opcode, .cdw13 = UsbCdw13(subCommand, 0, 0), .phase = phase};
  return request;
}

}  // namespace

// Lengths above 0xFFFFFFFC would wrap to a small value when 3 is added, so they give 0 instead.
// For example, 5 gives 8 and 8 stays 8.
DWORD Padded(DWORD length) { return length > 0xFFFFFFFCu ? 0 : (length + 3) & ~DWORD{3}; }

VendorRequest Control(BYTE subCommand, VendorShape shape, IrstArea irstArea) {
  return Base(kVendorControl, subCommand, shape, DataPhase::None, 4, irstArea);
}

VendorRequest Read(BYTE subCommand, VendorShape shape, DWORD area, BYTE* buffer, DWORD copied,
                   DWORD usbLength) {
  VendorRequest request =
      Base(kVendorRead, subCommand, shape, DataPhase::FromDevice, area, IrstArea::Same);
  // The request is still built in full after this refusal, so later setters can work on it as
  // usual; the Windows half then carries a zero data length.
  if (buffer == nullptr && (copied != 0 || usbLength != 0)) Refuse(request, L"no buffer");
  request.windows.in = {buffer, buffer != nullptr ? copied : 0};
  request.usb.data = buffer;
  request.usb.length = usbLength;
  return request;
}

VendorRequest Write(BYTE subCommand, VendorShape shape, DWORD area, const BYTE* buffer, DWORD sent,
                    DWORD usbLength) {
  VendorRequest request =
      Base(kVendorWrite, subCommand, shape, DataPhase::ToDevice, area, IrstArea::Same);
  if (buffer == nullptr && (sent != 0 || usbLength != 0)) Refuse(request, L"no buffer");
  request.windows.out = {buffer, buffer != nullptr ? sent : 0};
  // The tunnels and the bridge only read a data-out buffer.
  request.usb.data = const_cast<BYTE*>(buffer);
  request.usb.length = usbLength;
  return request;
}

void SetWords(VendorRequest& request, DWORD cdw12, DWORD cdw14) {
  request.windows.cdw12 = cdw12;
  request.windows.cdw14 = cdw14;
  request.usb.cdw12 = cdw12;
  request.usb.cdw14 = cdw14;
}

void SetParameter(VendorRequest& request, DWORD windows, DWORD usb) {
  // Both words are checked before either is written, so a refused call leaves both halves
  // unchanged.
  if (windows > kMaxWord || usb > kMaxWord) {
    Refuse(request, L"parameter word above 16 bits");
    return;
  }
  request.windows.parameter = static_cast<WORD>(windows);
  // The sub-command is read back from the Windows half and extra from bits 31:24 of the current
  // cdw13, so SetParameter and SetExtra can be called in either order.
  request.usb.cdw13 =
      UsbCdw13(SubCommandOf(request), usb, static_cast<BYTE>(request.usb.cdw13 >> 24));
}

void SetParameter(VendorRequest& request, DWORD both) { SetParameter(request, both, both); }

void SetBytes(VendorRequest& request, BYTE low, BYTE high) {
  // For example, low 0x05 and high 0x02 give the parameter 0x0205.
  SetParameter(request, static_cast<DWORD>(high) << 8 | low);
}

void SetExtra(VendorRequest& request, BYTE extra) {
  request.windows.extra = extra;
  // Only bits 31:24 are replaced; the sub-command and parameter below them are kept.
  request.usb.cdw13 = (request.usb.cdw13 & 0x00FFFFFF) | static_cast<DWORD>(extra) << 24;
}

void RequireBuffer(VendorRequest& request, ULONGLONG transfer, DWORD bufferLength) {
  // `transfer` is 64-bit, so callers can pass count × 512 without the product wrapping before the
  // comparison.
  if (bufferLength < transfer) Refuse(request, L"buffer shorter than the transfer");
}

void RequireCoordinates(VendorRequest& request, BYTE channel, BYTE ce, BYTE die) {
  if (!nand_address::InRange(channel, ce, die)) Refuse(request, L"channel, CE or die out of range");
}

void Refuse(VendorRequest& request, const wchar_t* why) {
  // Later refusals never overwrite the first reason.
  if (request.refusal == nullptr) request.refusal = why;
}

DWORD BlockBytes(DWORD count) { return Units(count, kBlockBytes); }

// For example, 8 blocks of 512 bytes give 4096. Counts above 0xFFFF give 0.
DWORD Units(DWORD count, DWORD unit) { return count <= kMaxWord ? count * unit : 0; }

int StateText(int sent, DWORD dw0, const char* const (&texts)[2], char* text) {
  if (sent == 0 || dw0 >= 2 || text == nullptr) return 0;
  // The length is capped at 254 bytes so that, with the terminator, it fits in kTextBytes.
  const std::size_t length = std::min<std::size_t>(std::strlen(texts[dw0]), kTextBytes - 1);
  std::memcpy(text, texts[dw0], length);
  text[length] = '\0';
  return 1;
}

}  // namespace vendor_request
