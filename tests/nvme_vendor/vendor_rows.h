// The table every vendor family's request records are checked against: one
// row per operation, the fields the Windows routes carry, and the whole
// record each route sent, as the trace kept it, against the record written
// from the routes' published layouts.
#pragma once

#include <functional>
#include <ostream>
#include <tuple>
#include <vector>

#include "device_machine.h"
#include "windows_records.h"

namespace vendor_test {

using device_test::Cdws;
using device_test::DeviceTest;
using device_test::Record;

enum class Route { Ofa, Inbox, Irst };

// The family has no Intel RST variant: in RST mode the OFA request goes to
// the adapter.
inline constexpr int kNoIrst = -1;
// The drive's answer is not the point of the row.
inline constexpr int kAnyResult = -1;

struct Row {
  const char* name;
  std::function<int(NvmeSSD&)> call;
  BYTE opcode;
  DWORD nsid;    // OFA and inbox
  int irstNsid;  // or kNoIrst
  DWORD cdw12;
  DWORD cdw13;
  DWORD cdw14;
  DWORD cdw15;
  BYTE direction;  // 0 none, 1 to the device, 2 from it
  DWORD area;      // the data area on the OFA and inbox routes
  DWORD irstArea;
  std::vector<BYTE> data{};  // what the data area starts with
  int result = 1;
  // Undoes what the row leaves on the drive for the tests after it, once
  // its record is taken.
  std::function<int(NvmeSSD&)> undo{};
};

inline void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A buffer of `n` bytes counting up from `first`.
[[nodiscard]] std::vector<BYTE> Pattern(std::size_t n, BYTE first = 1);
// Where the rows' reads land (the records are the point).
[[nodiscard]] BYTE* Scratch();
[[nodiscard]] char* Text();

class VendorRecord : public DeviceTest,
                     public ::testing::WithParamInterface<std::tuple<Route, Row>> {
 protected:
  void SetUp() override;
};

// The route variants' names in the test names.
[[nodiscard]] std::string RowName(const ::testing::TestParamInfo<std::tuple<Route, Row>>& info);
inline const auto kRoutes = ::testing::Values(Route::Ofa, Route::Inbox, Route::Irst);

}  // namespace vendor_test
