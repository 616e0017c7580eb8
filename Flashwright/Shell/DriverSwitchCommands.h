// The command lines of the NVMe driver switch: devcon's update of the
// selected controller and certutil's addition of the maker's certificates.
// The identifiers that come from the drive go on the line only when they
// are exactly four hexadecimal digits each, so that nothing a drive reports
// can change what devcon does.
#pragma once

#include <afxstr.h>

// Driver kinds and their service names.
inline constexpr int kInboxDriver = 0;
inline constexpr int kOfaDriver = 1;
inline constexpr wchar_t kInboxDriverName[] = L"stornvme";
inline constexpr wchar_t kOfaDriverName[] = L"nvme";

// PCI\VEN_<vendor>"&"DEV_<device>; empty unless both are four hex digits.
[[nodiscard]] CString DevconHardwareId(const CString& vendorId, const CString& deviceId);
// "<devcon>" update "<inf>" <hardware ID>; empty for an empty hardware ID.
[[nodiscard]] CString DevconUpdateCommand(const CString& devconPath, const CString& infPath,
                                          const CString& hardwareId);
// <devcon> disable|enable <hardware ID> (action 0 disables, 1 enables, any
// other leaves the verb empty); empty for an empty hardware ID.
[[nodiscard]] CString DevconEnableCommand(const CString& devconPath, int action,
                                          const CString& hardwareId);
// certutil -addstore TrustedPublisher "<driver folder><certificate>".
[[nodiscard]] CString CertutilAddStoreCommand(const CString& driverFolder,
                                              const CString& certificate);
// Where the driver kind's files are, for the program's process kind.
struct DriverFiles {
  CString devcon;
  CString inf;  // empty for an unknown kind
};
[[nodiscard]] DriverFiles DriverFilesFor(int kind, const CString& driverFolder, bool wow64);
