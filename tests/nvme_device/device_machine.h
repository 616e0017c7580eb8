// The machine every device-library test runs on: the "irst" template (an
// Intel RST adapter with a QC1200 at path 0 and a QC1500 at path 1, beside
// another vendor's system drive), plus a maker's drive on the inbox driver
// (stornvme) and one on the OFA miniport (QrxNvme). The maker's drives are
// of the QC1100 family, whose update images carry their revision in the
// last eight bytes. Adapter maximum transfer lengths are set per controller.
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

[[nodiscard]] DEVINST ControllerOf(const std::string& key);
[[nodiscard]] DEVINST DiskByNumber(DWORD number);
inline constexpr DWORD kIrstFirstDisk = 1;
inline constexpr DWORD kInboxDisk = 3;
inline constexpr DWORD kOfaDisk = 4;

// An image the QC1100 family accepts: `bytes` bytes, the revision last.
[[nodiscard]] std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes);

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

// A field of a trace record's request bytes (the first 64 are kept).
using test_support::InField;
[[nodiscard]] DWORD Hex(const nlohmann::json& decoded, const char* field);

}  // namespace device_test
