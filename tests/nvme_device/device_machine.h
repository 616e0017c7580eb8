// The machine every device-library test runs on: the "irst" template (an
// Intel RST adapter with a QC1200 at path 0 and a QC1500 at path 1, beside
// another vendor's system drive "nvme0"), its path-0 drive made a QC1100 and
// a QC1200 (edition 3) and a QC1700 added at paths 2 and 3; plus a maker's
// drive on the inbox driver (stornvme), one on the OFA miniport (QrxNvme),
// one on the inbox driver under another vendor's PCI identity and one on the
// inbox driver whose Identify data carries no vendor ID. The
// drives outside the adapter are of the QC1100 family, whose update images
// carry their revision in the last eight bytes. Adapter maximum transfer
// lengths are set per controller.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/NvmeSSD.h"
#include "trace_records.h"

namespace device_test {

inline constexpr DWORD kInboxMaxTransfer = 0x8000;  // 32 KiB
inline constexpr DWORD kOfaMaxTransfer = 0x6002;    // not a whole number of dwords
inline constexpr DWORD kIrstMaxTransfer = 0x20000;  // capped to 64 KiB by the driver

// Device keys as the trace names them.
inline const std::string kInboxKey = "nvmeIn";
inline const std::string kOfaKey = "nvmeOfa";
inline const std::string kIrstKey = "rst0";
inline const std::string kRelabelledKey = "nvmeOther";
inline const std::string kForeignKey = "nvme0";
inline const std::string kNoVendorKey = "nvmeNoVid";

[[nodiscard]] DEVINST ControllerOf(const std::string& key);
[[nodiscard]] DEVINST DiskByNumber(DWORD number);
inline constexpr DWORD kIrstFirstDisk = 1;
inline constexpr DWORD kInboxDisk = 3;
inline constexpr DWORD kOfaDisk = 4;
inline constexpr DWORD kIrstQc1200Disk = 5;  // path 2
inline constexpr DWORD kIrstQc1700Disk = 6;  // path 3
inline constexpr DWORD kRelabelledDisk = 7;
inline constexpr DWORD kNoVendorDisk = 8;

// An image the QC1100 family accepts: `bytes` bytes, the revision last.
[[nodiscard]] std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes);

// Adds a fault of the machine.json form to the process's machine.
void AddFault(const nlohmann::json& entry);
// A drive fault: commands of `opcode` on the admin queue of the drive
// `deviceKey` complete with SCT/SC.
void FailCommand(const std::string& deviceKey, BYTE opcode, int sct, int sc);

// A test with clean route flags, trace mark and debug capture.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Decoded NVMe commands (the trace's "decoded" objects) sent since SetUp
  // to devices whose trace name starts with `devicePrefix`.
  [[nodiscard]] std::vector<nlohmann::json> Requests(const std::string& devicePrefix) const;
  [[nodiscard]] std::vector<nlohmann::json> Decoded(const std::string& devicePrefix) const;
  [[nodiscard]] static bool Logged(const std::string& text);
  void Mark();

  NvmeSSD device_;
  test_support::TraceWindow window_;
};

// A field of a trace record's request bytes (as they were sent).
using test_support::InField;
[[nodiscard]] DWORD Hex(const nlohmann::json& decoded, const char* field);

}  // namespace device_test
