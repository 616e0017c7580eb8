#include "vendor_rows.h"

#include <cstdio>

#include "platform/clock.h"

namespace vendor_test {
namespace {

using nlohmann::json;
using namespace device_test;

constexpr DWORD kMiniport = 0x4D008;
constexpr DWORD kProtocolCommand = 0x2DD3C0;
constexpr BYTE kIrstPath = 1;
constexpr DWORD kOfaHeader = 152;
constexpr DWORD kInboxHeader = 208;
constexpr DWORD kIrstHeader = 164;

BYTE g_scratch[0x20000];
char g_text[256];

Record OfaExpected(const Row& row) {
  return OfaRecord(kOfaHeader + row.area, row.opcode, row.nsid,
                   {row.area / 4, 0, row.cdw12, row.cdw13, row.cdw14, row.cdw15}, row.direction, 0,
                   row.area)
      .Bytes(kOfaHeader, row.data);
}

Record Expected(const Row& row, Route route) {
  switch (route) {
    case Route::Inbox:
      return ProtocolCommandRecord(kInboxHeader + row.area, row.opcode, row.nsid,
                                   {row.area / 4, 0, row.cdw12, row.cdw13, row.cdw14, row.cdw15},
                                   row.direction)
          .Bytes(kInboxHeader, row.data);
    case Route::Irst:
      if (row.irstNsid == kNoIrst) return OfaExpected(row);
      return IrstRecord(kIrstHeader + row.irstArea, kIrstPath, row.opcode,
                        static_cast<DWORD>(row.irstNsid),
                        {row.irstArea / 4, 0, row.cdw12, row.cdw13, row.cdw14, row.cdw15},
                        row.irstArea)
          .Bytes(kIrstHeader, row.data);
    case Route::Ofa: break;
  }
  return OfaExpected(row);
}

std::string DeviceOf(Route route) {
  switch (route) {
    case Route::Inbox: return kInboxKey;
    case Route::Irst: return kIrstKey;
    case Route::Ofa: break;
  }
  return kOfaKey;
}

std::string Hex8(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

}  // namespace

std::vector<BYTE> Pattern(std::size_t n, BYTE first) {
  std::vector<BYTE> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<BYTE>(first + i);
  return bytes;
}

BYTE* Scratch() { return g_scratch; }
char* Text() { return g_text; }

void VendorRecord::SetUp() {
  DeviceTest::SetUp();
  // Reboots and LLF steps wait on the drive's clock.
  platform::clock::SetScale(50.0);
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<Route, Row>>& info) {
  static const char* const kNames[] = {"Ofa", "Inbox", "Irst"};
  return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) +
         std::get<1>(info.param).name;
}

TEST_P(VendorRecord, IsSentWhole) {
  const auto& [route, row] = GetParam();
  if (route == Route::Irst) {
    ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk + kIrstPath)), 1);
    SetIrstMode(1);
  } else {
    ASSERT_EQ(device_.OpenController(ControllerOf(DeviceOf(route))), 1);
  }
  Mark();
  const int result = row.call(device_);
  const DWORD code = route == Route::Inbox ? kProtocolCommand : kMiniport;
  std::vector<json> sent;
  for (const json& record : Requests(DeviceOf(route))) {
    if (record.value("code", "") == Hex8(code)) sent.push_back(record);
  }
  if (row.undo) (void)row.undo(device_);
  // The adapter takes no OFA request: only the record is the point there.
  const bool toAdapter = route == Route::Irst && row.irstNsid == kNoIrst;
  if (row.result != kAnyResult && !toAdapter) {
    EXPECT_EQ(result, row.result);
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(RecordDifference(Expected(row, route), sent.front()), "");
}

}  // namespace vendor_test
