// The tunnels' one SCSI sender: a tunnel CDB through the direct
// pass-through (DeviceOperation::SendSCSICommandDirect) on the bridged
// disk's handle. Lengths are 16 bits in the CDBs; a longer one, or a data
// phase without a buffer, is refused before anything is sent.
#pragma once

#include <windows.h>

#include "tunnels/UsbTunnelLayout.h"

namespace usb_tunnel {

// The data buffer goes to the port driver as it is (the USB storage
// adapter takes any alignment): read into, or sent from, in place.
[[nodiscard]] BOOL SendCdb(const wchar_t* name, HANDLE disk, const Cdb& cdb, BYTE cdbLength,
                           void* data, DWORD length, BYTE direction);
// For a caller outside a tunnelled command: data from the device lands in
// a page-aligned buffer of its own and reaches `data` only on success.
[[nodiscard]] BOOL SendCdbStaged(const wchar_t* name, HANDLE disk, const Cdb& cdb, BYTE cdbLength,
                                 void* data, DWORD length, BYTE direction);

}  // namespace usb_tunnel
