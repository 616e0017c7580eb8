// One vendor operation as every route carries it: the command the Windows
// routes send (NvmeVendorCommand) and the command words the USB route hands
// to the tunnels or the maker's bridge. The operations of NvmeSSD describe
// themselves once through these helpers; their route variants send the
// description on their route.
//
// Fields that do not hold a value refuse the request (nothing is sent on
// any route): a parameter word above 16 bits would lose its high bits on the
// Windows routes and spill into the sub-command on the USB route, a caller's
// buffer shorter than the transfer would be read or written past its end.
#pragma once

#include <windows.h>

#include "command/NandAddress.h"
#include "command/NvmeVendorCommand.h"
#include "tunnels/UsbRoute.h"

inline constexpr BYTE kVendorRead = 0xFA;
inline constexpr BYTE kVendorWrite = 0xFB;
inline constexpr BYTE kVendorControl = 0xFC;

struct VendorRequest {
  NvmeVendorCommand windows;
  UsbVendorCommand usb;
  // Why the request is refused; nullptr when it may be sent.
  const wchar_t* refusal = nullptr;
};

namespace vendor_request {

inline constexpr DWORD kBlockBytes = 512;
inline constexpr DWORD kMaxWord = 0xFFFF;

// `length` rounded up to whole dwords (0 stays 0).
[[nodiscard]] DWORD Padded(DWORD length);

// A command without data (the Windows routes carry a 4-byte area; the USB
// route no data phase): CDW13 = sub-command << 16 on both.
[[nodiscard]] VendorRequest Control(BYTE subCommand, VendorShape shape,
                                    IrstArea irstArea = IrstArea::PlusPage);
// A read of `area` bytes on the Windows routes whose first `copied` bytes
// go to `buffer` on success; the USB route reads `usbLength` bytes into it.
[[nodiscard]] VendorRequest Read(BYTE subCommand, VendorShape shape, DWORD area, BYTE* buffer,
                                 DWORD copied, DWORD usbLength);
// A write of `area` bytes on the Windows routes starting with `sent` bytes
// of `buffer` (the rest zero); the USB route sends `usbLength` bytes of it.
[[nodiscard]] VendorRequest Write(BYTE subCommand, VendorShape shape, DWORD area,
                                  const BYTE* buffer, DWORD sent, DWORD usbLength);

// CDW12 and CDW14 on every route.
void SetWords(VendorRequest& request, DWORD cdw12, DWORD cdw14 = 0);
// The parameter word: CDW13 bits 15:0 on the Windows routes, added to the
// sub-command on the USB route. Refused above 16 bits.
void SetParameter(VendorRequest& request, DWORD windows, DWORD usb);
void SetParameter(VendorRequest& request, DWORD both);
// The parameter word as two bytes (bits 7:0 and 15:8) on every route.
void SetBytes(VendorRequest& request, BYTE low, BYTE high);
// CDW13 bits 31:24 on every route.
void SetExtra(VendorRequest& request, BYTE extra);
// Refuses the request when the caller's buffer holds fewer bytes than the
// transfer: `bufferLength` < `transfer`.
void RequireBuffer(VendorRequest& request, ULONGLONG transfer, DWORD bufferLength);
// Refuses the request when channel, CE or die do not fit their fields.
void RequireCoordinates(VendorRequest& request, BYTE channel, BYTE ce, BYTE die);
void Refuse(VendorRequest& request, const wchar_t* why);

// count x 512 for a count of 16 bits (0 for a larger count, which
// SetParameter refuses).
[[nodiscard]] DWORD BlockBytes(DWORD count);
// The data area of `count` items of `unit` bytes, likewise.
[[nodiscard]] DWORD Units(DWORD count, DWORD unit);

// The text of a state the drive reports in completion dword 0 (0 or 1):
// `texts[dw0]` goes into `text` (at most 255 bytes with its terminator).
// 0, and the text untouched, when nothing was sent or the state is another.
[[nodiscard]] int StateText(int sent, DWORD dw0, const char* const (&texts)[2], char* text);

}  // namespace vendor_request
