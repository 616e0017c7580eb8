// The machine of the export scenarios: another vendor's system drive
// "nvme0" (disk 0, C:), an Intel RST adapter "rst0" with a QC1200 (disk 1,
// D:) and a QC1500 (disk 2, E:), a QC1200 on the inbox driver "nvmeIn" (disk 3, F:), a QC1200 on
// the OFA miniport "nvmeOfa" (disk 4), and an xHCI controller with the maker's QB2100 bridge (port
// 1, disk 5), an ASMedia (port 2, disk 6) and a JMicron bridge (port 3, disk 7), each with a QC1100
// behind it.
#pragma once

#include <string>
#include <vector>

#include "library_host.h"

namespace exports_test {

inline const std::string kForeignKey = "nvme0";
inline const std::string kIrstKey = "rst0";
inline const std::string kInboxKey = "nvmeIn";
inline const std::string kOfaKey = "nvmeOfa";
inline constexpr int kSystemDisk = 0;
inline constexpr int kIrstDisk = 1;
inline constexpr int kIrstSecondDisk = 2;
inline constexpr int kInboxDisk = 3;
inline constexpr int kOfaDisk = 4;
enum Port { kMakerPort = 1, kAsmediaPort = 2, kJmicronPort = 3 };
[[nodiscard]] int DiskOfPort(int port);
inline constexpr char kInboxVolume = 'F';

// The trace name of a port's disk ("usb0.port1.disk").
[[nodiscard]] std::string UsbTraceDevice(int port);

// An image the QC1100 and QC1200 families accept: `bytes` bytes, the
// revision in the last eight.
[[nodiscard]] std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes);

}  // namespace exports_test
