// One tunnelled NVMe command: the submission, the data or execute step and
// the completion, for either bridge, and the standard and vendor forms'
// length rules around it. The first failed transfer ends the command.
#pragma once

#include <windows.h>

#include "command/VendorOperation.h"
#include "tunnels/UsbTunnelLayout.h"

namespace usb_tunnel {

enum class Bridge { Asmedia, Jmicron };

// Standard forms: the command as given; the data step moves exactly
// `length` bytes of the caller's buffer. A length above 16 bits is refused.
[[nodiscard]] int RunStandard(VendorOperation& tunnel, HANDLE disk, Bridge bridge,
                              const wchar_t* name, const TunnelCommand& command, DataPhase phase,
                              void* data, DWORD length);

// Vendor forms: CDW10 = length / 4 for reads and writes (0 without data);
// the data step moves the length rounded up to 512 bytes through a
// temporary buffer. A read hands the caller its first `length` bytes once
// the transfers succeeded (ASMedia: only with a good NVMe status). A length
// whose rounding does not fit 16 bits is refused.
[[nodiscard]] int RunVendor(VendorOperation& tunnel, HANDLE disk, Bridge bridge,
                            const wchar_t* name, TunnelCommand command, DataPhase phase, void* data,
                            DWORD length);

}  // namespace usb_tunnel
