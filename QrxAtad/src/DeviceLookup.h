// What the library asks the device manager: the interface path of a device,
// its registry properties, whether it is an AHCI controller, the present SATA
// disks, and the disk that holds the system.
#pragma once

#include <afxstr.h>
#include <cfgmgr32.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace qrxatad {

// The first interface of class `interfaceClass` that the device exposes.
[[nodiscard]] std::optional<std::wstring> InterfacePath(DEVINST device, const GUID& interfaceClass);
// A text (or the first-listed texts, joined by blanks) registry property.
[[nodiscard]] CString PropertyText(DEVINST device, DWORD property);
// A PCI mass-storage controller of the SATA (AHCI), IDE or RAID class.
[[nodiscard]] bool IsAhciController(DEVINST device);
// The AHCI controller within three levels above the device.
[[nodiscard]] std::optional<DEVINST> AhciControllerAbove(DEVINST device);
// Whether the disk's parent is a USB device (its hardware ID begins "USB\\"):
// the disk of a USB bridge, a SATA drive only when it takes ATA commands.
[[nodiscard]] bool BehindUsbDevice(DEVINST disk);
// The present disks that sit on an AHCI controller or behind a USB device, in
// the device manager's order.
[[nodiscard]] std::vector<DEVINST> SataDisks();
// The interface path of the present disk with that number.
[[nodiscard]] std::optional<std::wstring> DiskInterfaceByNumber(DWORD number);
// The disk number behind an open disk or volume handle.
[[nodiscard]] std::optional<DWORD> DiskNumberOf(HANDLE handle);
// The number of the disk that holds the Windows folder.
[[nodiscard]] std::optional<DWORD> SystemDiskNumber();

}  // namespace qrxatad
