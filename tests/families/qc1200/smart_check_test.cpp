// The SMART attribute table and the idle check before each piece of the
// QC1200 update: the table's rows, the counter texts, the check against an
// idle drive and against one another program reads and writes (the drive's
// injected background I/O), and the update that such a drive ends busy.
#include <array>
#include <iterator>

#include "Qc1200/NvmeSmartAttributeTable.h"
#include "platform/text.h"
#include "road_fixture.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr const char* kBusy = "System busy, please close the running program first";

TEST(NvmeSmartAttributeTable, HoldsTheLogPageFieldsThenTheEndAndEmptyRecords) {
  // The fields' names, with the colon of the data units written and the
  // blank before the power cycles.
  const wchar_t* const names[] = {L"Critical Warning",
                                  L"Temperature",
                                  L"Available Spare",
                                  L"Available Spare Threshold",
                                  L"Percentage Used",
                                  L"Data Units Read",
                                  L"Data Units Written:",
                                  L"Host Read Commands",
                                  L"Host Write Commands",
                                  L"Controller Busy Time",
                                  L" Power Cycles",
                                  L"Power On Hours",
                                  L"Unsafe Shutdowns",
                                  L"Media Errors",
                                  L"Number of Error Information Log Entries"};
  // The page's first five fields pack its first six bytes (the temperature
  // takes two); its counters of 16 bytes follow each other from byte 32.
  constexpr int kPackedFields = 5;
  const int packedLengths[kPackedFields] = {1, 2, 1, 1, 1};
  constexpr int kCountersAt = 32;
  constexpr int kCounterBytes = 16;
  static_assert(kNvmeSmartAttributeRecords == 32);
  const int fields = static_cast<int>(std::size(names));
  int offset = 0;
  for (int i = 0; i < kNvmeSmartAttributeRecords; ++i) {
    SCOPED_TRACE(i);
    const NvmeSmartAttribute& record = NvmeSmartAttributeTable[i];
    if (i < fields) {
      if (i == kPackedFields) offset = kCountersAt;
      const int length = i < kPackedFields ? packedLengths[i] : kCounterBytes;
      EXPECT_EQ(record.id, i + 1);
      EXPECT_EQ(record.byteOffset, offset);
      EXPECT_EQ(record.byteLength, length);
      EXPECT_EQ(std::wstring(record.name.GetString()), names[i]);
      offset += length;
    } else {
      // The end mark, then the empty records behind it.
      EXPECT_EQ(record.id, i == fields ? -1 : 0);
      EXPECT_EQ(record.byteOffset, 0);
      EXPECT_EQ(record.byteLength, 0);
      EXPECT_TRUE(record.name.IsEmpty());
    }
  }
  EXPECT_EQ(offset, 192);
}

TEST(CounterText, EachByteInUpperCaseHexWithABlankBetween) {
  const struct {
    std::vector<BYTE> bytes;
    const wchar_t* text;
  } cases[] = {
      {{}, L""},
      {{0x0A}, L"0A"},
      {{0x00, 0xFF, 0x1a, 0xc3}, L"00 FF 1A C3"},
      {{0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80},
       L"E8 03 00 00 00 00 00 00 00 00 00 00 00 00 00 80"},
  };
  for (const auto& each : cases) {
    CString text = L"left over";
    MPTestOperationQC1200Nvme::FormatBytesAsHex(each.bytes.data(),
                                                static_cast<int>(each.bytes.size()), text);
    EXPECT_EQ(std::wstring(text.GetString()), each.text);
  }
  // No bytes, or no data, give no text.
  const BYTE one = 0x42;
  const struct {
    const BYTE* data;
    int length;
  } empty[] = {{&one, 0}, {&one, -1}, {nullptr, 4}};
  for (const auto& each : empty) {
    CString text = L"left over";
    MPTestOperationQC1200Nvme::FormatBytesAsHex(each.data, each.length, text);
    EXPECT_TRUE(text.IsEmpty()) << each.length;
  }
  // A counter of 16 bytes: 16 pairs of digits and 15 blanks.
  const BYTE counter[16] = {};
  CString text;
  MPTestOperationQC1200Nvme::FormatBytesAsHex(counter, 16, text);
  EXPECT_EQ(text.GetLength(), 47);
}

// A 16-byte counter's text of a small value.
std::string CounterOf(ULONGLONG value) {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X",
                  static_cast<unsigned>(i < 8 ? value >> (8 * i) & 0xFF : 0));
    text += (i == 0 ? "" : " ") + std::string(pair);
  }
  return text;
}

// The four counters of one read: data units read and written, host read and
// write commands.
using Counters = std::array<ULONGLONG, 4>;

struct CheckRow {
  const char* name;
  std::vector<json> faults;
  BOOL idle;
  Counters first;
  Counters second;
  // The log lines after the counters' texts, one per read that failed.
  bool logFails = false;
};

class SmartCheck : public RoadTest, public ::testing::WithParamInterface<CheckRow> {};

json BackgroundIo(int perCommand, int lasts) {
  return {{"kind", "background_io"}, {"io_per_command", perCommand}, {"lasts", lasts}};
}

std::string Texts(const char* names[4], const Counters& counters, const char* end) {
  std::string line = "MPTestOperationQC1200Nvme::GetSmartCheck -> ";
  for (int i = 0; i < 4; ++i)
    line += std::string(i == 0 ? "" : "  ") + names[i] + ":" + CounterOf(counters[i]);
  return line + " " + end + "\n";
}

// The drive's counters start from zero (a SMART clean); the fault's I/O
// reaches it before each read of the log.
TEST_P(SmartCheck, ComparesTheTrafficCountersOfTwoReads) {
  const CheckRow& row = GetParam();
  Bind(RouteNamed("Inbox"));
  ASSERT_EQ(Drive().DeviceOpen(), 1);
  ASSERT_EQ(Drive().DeviceCleanSmart(), 1);
  for (const json& fault : row.faults) AddFault(fault);
  platform::debug::ClearCaptured();
  MarkTrace();

  EXPECT_EQ(Operation().GetSmartCheck(), row.idle);

  const RoadRequests requests = Requests();
  if (row.logFails) {
    EXPECT_EQ(requests.smartReads, 1);
    EXPECT_TRUE(
        Logged("MPTestOperationQC1200Nvme::GetSmartCheck -> [DUT 0] Device Get Log fail\n"));
    return;
  }
  EXPECT_EQ(requests.smartReads, 2);
  const std::string first[4] = {platform::ToUtf8(Operation().m_durTempStr.GetString()),
                                platform::ToUtf8(Operation().m_duwTempStr.GetString()),
                                platform::ToUtf8(Operation().m_hrcTempStr.GetString()),
                                platform::ToUtf8(Operation().m_hwcTempStr.GetString())};
  const std::string second[4] = {platform::ToUtf8(Operation().m_durStr.GetString()),
                                 platform::ToUtf8(Operation().m_duwStr.GetString()),
                                 platform::ToUtf8(Operation().m_hrcStr.GetString()),
                                 platform::ToUtf8(Operation().m_hwcStr.GetString())};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(first[i], CounterOf(row.first[i]));
    EXPECT_EQ(second[i], CounterOf(row.second[i]));
  }
  const char* firstNames[4] = {"m_durTempStr", "m_duwTempStr", "m_hrcTempStr", "m_hwcTempStr"};
  const char* secondNames[4] = {"m_durStr", "m_duwStr", "m_hrcStr", "m_hwcStr"};
  std::vector<std::string> expected;
  if (row.idle) {
    expected = {Texts(firstNames, row.first, "pass")};
  } else {
    expected = {Texts(secondNames, row.second, "empty"), Texts(firstNames, row.first, "fail")};
  }
  std::vector<std::string> logged;
  for (const std::string& line : Lines()) {
    if (line.rfind("MPTestOperationQC1200Nvme::GetSmartCheck", 0) == 0) logged.push_back(line);
  }
  EXPECT_EQ(logged, expected);
}

// Each background read and write moves 8 blocks: a data unit is a thousand
// blocks, rounded up.
const CheckRow kCheckRows[] = {
    {"Idle", {}, 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {"AnotherProgramReadsAndWrites", {BackgroundIo(1, 0)}, 0, {1, 1, 1, 1}, {1, 1, 2, 2}},
    {"ManyCommandsMoveTheHighBytes",
     {BackgroundIo(1000, 0)},
     0,
     {8, 8, 1000, 1000},
     {16, 16, 2000, 2000}},
    // The other program stopped before the second read: the counters it
    // moved stand still between the two.
    {"AnotherProgramStoppedBeforeTheSecondRead",
     {BackgroundIo(5, 1)},
     1,
     {1, 1, 5, 5},
     {1, 1, 5, 5}},
    {"TheLogCannotBeRead",
     {{{"kind", "nvme_status"}, {"nvme_opcode", 2}, {"queue", "admin"}, {"sct", 0}, {"sc", 6}}},
     0,
     {},
     {},
     true},
};

INSTANTIATE_TEST_SUITE_P(Drive, SmartCheck, ::testing::ValuesIn(kCheckRows),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A drive with DRAM checks before each piece, up to four times; a drive
// that another program keeps reading and writing ends the update busy,
// before any piece, without a step end or a success.
TEST_F(RoadTest, ADriveKeptBusyEndsTheUpdateBeforeAnyPiece) {
  Bind(RouteNamed("Inbox"));
  // What the drive runs once an image an earlier test committed is active.
  const std::string oldRevision = RevisionAfterPowerCycle();
  Bind(RouteNamed("Inbox"));
  WritePackage("C12BSY01", SmallestFirmwareBytes(false));
  AddFault(BackgroundIo(1, 0));

  EXPECT_EQ(RunJob(), 0);

  const RoadRequests requests = Requests();
  EXPECT_EQ(requests.smartReads, 8);
  EXPECT_TRUE(requests.pieces.empty());
  EXPECT_TRUE(requests.commits.empty());
  EXPECT_EQ(ResultPosts(), std::vector<std::string>{std::string("spi 0 ") + kBusy});
  EXPECT_EQ(platform::ToUtf8(Operation().m_szMessage), kBusy);
  int fails = 0;
  for (const std::string& line : Lines()) {
    fails += line.rfind("MPTestOperationQC1200Nvme::GetSmartCheck -> m_durTempStr:", 0) == 0 &&
             line.find(" fail\n") != std::string::npos;
  }
  EXPECT_EQ(fails, 4);
  ClearFaults();
  EXPECT_EQ(RevisionAfterPowerCycle(), oldRevision);
}

}  // namespace
}  // namespace road_test
