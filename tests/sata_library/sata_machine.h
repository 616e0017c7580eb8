// The SATA library's tests run on the "sata" machine: a QC1300 drive on AHCI
// port 0 (disk 2, E:), a QC1200 SATA drive on port 1 (disk 3) and another
// vendor's SATA disk on port 2 (disk 4); on USB ports, a QC1100 SATA drive
// behind a USB-SATA bridge (disk 5), a QC1100 NVMe drive behind the maker's
// USB-NVMe bridge (disk 6) and a USB stick (disk 7). The helpers read back what the
// library sent (the drives' ATA requests) and what it recorded of its calls.
#pragma once

#include <cfgmgr32.h>
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "trace_records.h"

namespace sata_test {

inline constexpr DWORD kQc1300Disk = 2;
inline constexpr DWORD kQc1200Disk = 3;
inline constexpr DWORD kForeignDisk = 4;
inline constexpr DWORD kUsbSataDisk = 5;
inline constexpr DWORD kUsbNvmeDisk = 6;
inline constexpr DWORD kUsbStickDisk = 7;
inline constexpr ULONGLONG kSectors = 500118192;

[[nodiscard]] DEVINST DiskInst(DWORD number);
[[nodiscard]] std::string DiskKey(DWORD number);
// An update image whose last eight bytes are its revision text.
[[nodiscard]] std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes);

class SataTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Mark() { window_.MoveToEnd(); }
  // The decoded ATA requests that reached the disk since the mark.
  [[nodiscard]] std::vector<nlohmann::json> AtaRequests(DWORD disk) const;
  // The library's call records since the mark, optionally of one function.
  [[nodiscard]] std::vector<nlohmann::json> Calls(const std::string& function = {}) const;

  test_support::TraceWindow window_;
};

}  // namespace sata_test
