// The facade's tests run on the "sata" machine with more of the maker's
// SATA drives on further AHCI ports: families told by their texts or by
// their chip register, editions A to D, DRAM straps, and drives at the LLF
// information's size limit.
#pragma once

#include <cfgmgr32.h>
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "QrxSSD.h"
#include "trace_records.h"

namespace facade_test {

inline constexpr DWORD kQc1300Disk = 2;       // port 0, E:
inline constexpr DWORD kQc1200Disk = 3;       // port 1
inline constexpr DWORD kForeignDisk = 4;      // port 2
inline constexpr DWORD kTextQc1400Disk = 5;   // QC1100 chip, model names qc1400 and qc1200
inline constexpr DWORD kPlainQc1100Disk = 6;  // QC1100 chip, no family in the model
inline constexpr DWORD kQc1400Disk = 7;       // chip QC1400, model says qc1300, DRAM strap set
inline constexpr DWORD kQc1600Disk = 8;       // edition D
inline constexpr DWORD kQc1800Disk = 9;       // edition A
inline constexpr DWORD kLimitDisk = 10;       // 1,024,000 LBAs
inline constexpr DWORD kPastLimitDisk = 11;   // 1,024,001 LBAs

[[nodiscard]] DEVINST DiskInst(DWORD number);
[[nodiscard]] std::string DiskKey(DWORD number);
[[nodiscard]] DEVINST AhciInst();

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void Mark() { window_.MoveToEnd(); }
  // The SATA library's call records since the mark, optionally of one function.
  [[nodiscard]] std::vector<nlohmann::json> Calls(const std::string& function = {}) const;
  // The drive requests that reached a disk since the mark.
  [[nodiscard]] std::vector<nlohmann::json> DiskRequests(DWORD disk) const;

  test_support::TraceWindow window_;
};

}  // namespace facade_test
