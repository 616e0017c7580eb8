// The SCSI operations of NvmeSSD on a drive's disk handle, through the real
// path (the pass-through senders, DeviceIoControl, the simulated disk's SCSI
// translation): the control code and the whole CDB of every operation, the
// data they move, the page texts and dump files, the refusals made before
// any I/O, the write cache and the miniport reset.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "device_machine.h"

namespace device_test {
namespace {

using nlohmann::json;

constexpr const char* kBuffered = "0x0004D004";
constexpr const char* kDirect = "0x0004D014";

// Fixture on the inbox controller's disk handle. Each test starts with the controller and disk
// open and a mark set, so Sent() and Requests() see only what the test itself issues.
class ScsiOperations : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // OpenController returns 1 on success, and the disk handle must be open as well, because every
    // operation below goes through it.
    ASSERT_EQ(device_.OpenController(ControllerOf(kInboxKey)), 1);
    ASSERT_TRUE(device_.IsDiskOpen());
    // Marking after the open keeps the open's own requests out of what the tests count.
    Mark();
  }

  // The pass-through requests since the mark: control code and CDB.
  std::vector<std::pair<std::string, std::string>> Sent() const {
    std::vector<std::pair<std::string, std::string>> out;
    // Records without a decoded object holding a cdb field are skipped, so only SCSI pass-throughs
    // are paired with their control code.
    for (const json& record : Requests(kInboxKey)) {
      const json decoded = record.value("decoded", json());
      if (decoded.is_object() && decoded.contains("cdb"))
        out.emplace_back(record.value("code", ""), decoded.value("cdb", ""));
    }
    return out;
  }
};

// One table row: the operation to call on the device, and the control code and CDB hex it must
// send.
struct CdbCase {
  const char* name;
  std::function<int(NvmeSSD&)> call;
  const char* code;
  const char* cdb;
};

// Lets gtest name a failing row by its name instead of printing its raw bytes.
void PrintTo(const CdbCase& c, std::ostream* out) { *out << c.name; }

// Shared buffers for the table's lambdas: g_blocks is the eight-block write source filled with
// 0x5A, g_in receives reads, and g_text takes the 255-char text outputs.
std::vector<BYTE> g_blocks(8 * 512, 0x5A);
std::vector<BYTE> g_in(8 * 512);
char g_text[255];

// Read10(0x10, 8, …) traces to opcode 28, LBA 00000010 in bytes 2 to 5 and length 0008 in bytes 7
// and 8. SychronizeCache10 and IoFlush expect the same CDB, and Ready and TestUnitReady expect the
// same six-byte one.
const CdbCase kCdbCases[] = {
    {"Read10", [](NvmeSSD& d) { return d.Read10(0x10, 8, 0, g_in.data()); }, kDirect,
     "28000000001000000800"},
    {"Write10", [](NvmeSSD& d) { return d.Write10(0x10, 8, 0, g_blocks.data()); }, kDirect,
     "2A000000001000000800"},
    {"Read16", [](NvmeSSD& d) { return d.Read16(0x20, 0, 8, 1, 0, g_in.data()); }, kDirect,
     "88080000000000000020000000080000"},
    {"Write16", [](NvmeSSD& d) { return d.Write16(0x20, 0, 8, 3, 0, g_blocks.data()); }, kDirect,
     "8A080000000000000020000000080000"},
    {"ReadCapacity10", [](NvmeSSD& d) { return d.ReadCapacity10(g_text); }, kBuffered,
     "25000000000000000000"},
    {"ReadCapacity16", [](NvmeSSD& d) { return d.ReadCapacity16(g_text); }, kBuffered,
     "9E100000000000000000000004000000"},
    {"Inquiry", [](NvmeSSD& d) { return d.Inquiry(3, 0x80, g_text); }, kDirect, "120180080000"},
    {"LogSense", [](NvmeSSD& d) { return d.LogSense(0xCD, 0x01, g_text); }, kDirect,
     "4D004D01000000080000"},
    {"ModeSense10", [](NvmeSSD& d) { return d.ModeSense10(3, 0x08, 0, g_text); }, kDirect,
     "5A180800000000040000"},
    {"ModeSense6", [](NvmeSSD& d) { return d.ModeSense6(0, 0x48, 0, g_text); }, kDirect,
     "1A004800FF00"},
    {"ModeSelect10", [](NvmeSSD& d) { return d.ModeSelect10(); }, kBuffered,
     "55000000000000000000"},
    {"ModeSelect6", [](NvmeSSD& d) { return d.ModeSelect6(); }, kBuffered, "150000000000"},
    {"ReportLuns",
     [](NvmeSSD& d) {
       // ReportLuns needs somewhere to put its count, which this row ignores.
       BYTE count = 0;
       return d.ReportLuns(&count);
     },
     kBuffered, "A00000000000000004000000"},
    {"Ready", [](NvmeSSD& d) { return d.Ready(); }, kBuffered, "000000000000"},
    {"TestUnitReady", [](NvmeSSD& d) { return d.TestUnitReady(); }, kBuffered, "000000000000"},
    {"StartStopUnit", [](NvmeSSD& d) { return d.StartStopUnit(0x12, 0x31, 3); }, kBuffered,
     "1B0000012100"},
    {"SychronizeCache10", [](NvmeSSD& d) { return d.SychronizeCache10(); }, kDirect,
     "35000000000000000000"},
    {"IoFlush", [](NvmeSSD& d) { return d.IoFlush(); }, kDirect, "35000000000000000000"},
    {"Unmap", [](NvmeSSD& d) { return d.Unmap(0x100, 0, 8); }, kDirect, "42000000000000001800"},
    {"WriteBuffer", [](NvmeSSD& d) { return d.WriteBuffer(0x1E, 0x1234567, 8, g_blocks.data()); },
     kDirect, "3B0E00234567000008 00"},
};

// Parameterized form of the fixture, with one instance per row of kCdbCases.
class ScsiCdbs : public ScsiOperations, public ::testing::WithParamInterface<CdbCase> {};

TEST_P(ScsiCdbs, SendsItsCdbOnItsSender) {
  (void)GetParam().call(device_);
  std::string cdb = GetParam().cdb;
  // Spaces in a row's CDB string are dropped before comparing, so the WriteBuffer row's "08 00"
  // matches "0800".
  cdb.erase(std::remove(cdb.begin(), cdb.end(), ' '), cdb.end());
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, GetParam().code);
  EXPECT_EQ(sent[0].second, cdb);
}

// Names each instance after its row, so a failure reads e.g.
// EveryOperation/ScsiCdbs.SendsItsCdbOnItsSender/Read10.
INSTANTIATE_TEST_SUITE_P(EveryOperation, ScsiCdbs, ::testing::ValuesIn(kCdbCases),
                         [](const ::testing::TestParamInfo<CdbCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- data ----

TEST_F(ScsiOperations, BlocksWrittenBySixteenAreReadBackByTen) {
  // Every byte changes (i * 7 + 1, wrapping at 256), so data from a wrong block or offset would
  // not match.
  std::vector<BYTE> pattern(8 * 512);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<BYTE>(i * 7 + 1);
  // Written at LBA 0x40 with the sixteen-byte CDB, then read back from the same LBA with the
  // ten-byte one.
  ASSERT_EQ(device_.Write16(0x40, 0, 8, 0, 0, pattern.data()), 1);
  // Sixteen guard bytes of 0xEE past the eight blocks catch any copy longer than count × 512.
  std::vector<BYTE> back(8 * 512 + 16, 0xEE);
  ASSERT_EQ(device_.Read10(0x40, 8, 12345, back.data()), 1);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), back.begin()));
  EXPECT_EQ(back[8 * 512], 0xEE);  // exactly count x 512 bytes copied
}

TEST_F(ScsiOperations, AFailedReadLeavesTheBufferAlone) {
  std::vector<BYTE> buffer(512, 0xEE);
  EXPECT_EQ(device_.Read10(0xFFFFFFF0, 1, 0, buffer.data()), 0);  // beyond the drive
  EXPECT_EQ(buffer, std::vector<BYTE>(512, 0xEE));
}

TEST_F(ScsiOperations, CountsTheCdbCannotCarryAreRefusedBeforeAnyIo) {
  std::vector<BYTE> buffer(512);
  // 0x10000 is 65536 blocks, one more than the 16-bit transfer length of a ten-byte CDB can hold.
  EXPECT_EQ(device_.Read10(0, 0x10000, 0, buffer.data()), 0);
  EXPECT_EQ(device_.Write10(0, 0x10000, 0, buffer.data()), 0);
  // 0x800000 blocks × 512 = 2^32 bytes, one more than a 32-bit byte count holds; the 0xFFFFFFFF
  // blocks on the next line go far past it.
  EXPECT_EQ(device_.Read16(0, 0, 0x800000, 0, 0, buffer.data()), 0);  // 4 GiB
  EXPECT_EQ(device_.Write16(0, 0, 0xFFFFFFFF, 0, 0, buffer.data()), 0);
  // 0x1000000 is 16777216 bytes, one past the largest value of the three-byte length in a WRITE
  // BUFFER CDB.
  EXPECT_EQ(device_.WriteBuffer(0x0E, 0, 0x1000000, buffer.data()), 0);
  EXPECT_EQ(device_.Write10(0, 1, 0, nullptr), 0);  // a data phase without data
  // None of the six calls reached the disk, since each was refused on its arguments alone.
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Logged("NvmeSSD::Read10 -> Refused: block count 65536 does not fit the CDB\n"));
  EXPECT_TRUE(Logged("NvmeSSD::WriteBuffer -> Refused: length 16777216 does not fit the CDB\n"));
}

TEST_F(ScsiOperations, CapacityIsTheLastLbaPlusOneTimesTheBlockLength) {
  char text[255] = {};
  ASSERT_EQ(device_.ReadCapacity16(text), 1);
  ULONGLONG lastLba = 0;
  // The text opens with tab, CR, LF, tab and gives each byte as two hex digits and a space, so
  // byte i starts at 4 + 3i. The first eight bytes are the last LBA, most significant first.
  for (int i = 0; i < 8; ++i)
    lastLba = lastLba << 8 | std::stoul(std::string(text).substr(4 + 3 * i, 2), nullptr, 16);
  ULONGLONG bytes = 0;
  ASSERT_EQ(device_.Capacity(&bytes), 1);
  // Byte capacity is (last LBA + 1) × 512; a last LBA of 0x3FF, for example, would give 1024
  // blocks and 524288 bytes.
  EXPECT_EQ(bytes, (lastLba + 1) * 512);
  EXPECT_TRUE(Logged("blockCount: " + std::to_string(lastLba) + ", blockSize: 512, capacity: "));
  // The (16) text: TAB, then two lines of 16 bytes.
  EXPECT_EQ(std::string(text).size(), 1u + 3 * 32 + 3 * 2);
}

TEST_F(ScsiOperations, StandardInquiryIsHexTextOfThirtySixBytes) {
  char text[255];
  // Filling with 'x' makes a missing terminator show up as extra length.
  std::memset(text, 'x', sizeof text);
  ASSERT_EQ(device_.Inquiry(0, 0, text), 1);
  const std::string hex(text);
  // The 36 bytes take 3 × 36 characters, plus the leading tab and one CR, LF, tab break for each
  // of the lines of 16, 16 and 4 bytes.
  EXPECT_EQ(hex.size(), 1u + 3 * 36 + 3 * 3);
  // The first 55 characters are the opening break, the first sixteen bytes, and the break before
  // the second line.
  EXPECT_EQ(hex.substr(0, 4 + 3 * 16 + 3),
            "\t\r\n\t00 00 06 02 1F 00 00 02 4E 56 4D 65 20 20 20 20 \r\n\t");
}

TEST_F(ScsiOperations, InquiryOfAPageItCannotSizeFailsAndLeavesTheText) {
  char text[255] = "untouched";
  // With first argument 0 and page 0x80, the request still goes out once, yet the call returns 0
  // and the text is not written. With 1, the same page comes back and its second byte is 80, the
  // requested page.
  EXPECT_EQ(device_.Inquiry(0, 0x80, text), 0);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(Sent().size(), 1u);  // the device answered
  EXPECT_EQ(device_.Inquiry(1, 0x80, text), 1);
  EXPECT_EQ(std::string(text).substr(0, 16), "\t\r\n\t00 80 00 14 ");
}

TEST_F(ScsiOperations, HexTextFitsUpToSeventyNineBytes) {
  // Each row pairs a length with whether its hex text fits. By the format above, 79 bytes take 1 +
  // 237 + 15 = 253 characters and fit a 255-char buffer with the terminator, while 80 bytes take
  // 256.
  const std::pair<DWORD, bool> rows[] = {{0, true},   {36, true},   {64, true},         {79, true},
                                         {80, false}, {255, false}, {0xFFFFFFFF, false}};
  for (const auto& [length, fits] : rows) EXPECT_EQ(NvmeSSD::HexTextFits(length), fits) << length;
}

TEST_F(ScsiOperations, ModePagesOfSixtyFourBytesOrLessAreText) {
  char text[255] = {};
  ASSERT_EQ(device_.ModeSense10(0, 0x3F, 0, text), 1);  // 8 + 8 + 20 + 12 bytes
  // 48 bytes print as 1 + 144 + 9 characters: three lines of sixteen.
  EXPECT_EQ(std::string(text).size(), 1u + 3 * 48 + 3 * 3);
  // In the six-byte form the first header byte is the mode data length, which leaves itself out,
  // so 24 bytes give 0x17 = 23.
  ASSERT_EQ(device_.ModeSense6(1, 0x08, 0, text), 1);  // 4 + 20 bytes
  // The header's device-specific parameter has DPOFUA: the disk honours FUA.
  EXPECT_EQ(std::string(text).substr(0, 16), "\t\r\n\t17 00 10 00 ");
}

TEST_F(ScsiOperations, ReportLunsCountsAndDumpsTheList) {
  // A dump left from an earlier run is deleted first, so the bytes read below are this call's.
  std::remove("reprot_luns.dat");
  BYTE count = 0;
  ASSERT_EQ(device_.ReportLuns(&count), 1);
  EXPECT_EQ(count, 1);
  std::ifstream file("reprot_luns.dat", std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
  // The dump is 16 bytes: a list length of 8 in the first four, four reserved bytes, then one
  // eight-byte LUN. Dividing 8 by 8 gives the count of 1.
  EXPECT_EQ(bytes, (std::vector<char>{0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ---- write cache and reset ----

TEST_F(ScsiOperations, WriteCacheIsSetOnlyWhenItDiffers) {
  // Starting at -1 shows whether the call wrote anything.
  int enabled = -1;
  ASSERT_EQ(device_.GetWriteCache(&enabled), 1);
  ASSERT_EQ(enabled, 1);
  Mark();
  EXPECT_EQ(device_.SetWriteCache(5), 1);  // any nonzero value means on
  // The cache is already on, so this call only reads the setting, logs, and changes nothing.
  EXPECT_TRUE(Logged("NvmeSSD::SetWriteCache -> Write cahce is right\n"));
  // Collects the control code of every request since the last mark, pass-through or not, unlike
  // Sent().
  auto codes = [&] {
    std::vector<std::string> out;
    for (const json& record : Requests(kInboxKey)) out.push_back(record.value("code", ""));
    return out;
  };
  // A single request: the read of the current setting.
  EXPECT_EQ(codes(), std::vector<std::string>{"0x000740D4"});
  Mark();
  EXPECT_EQ(device_.SetWriteCache(0), 1);
  // Turning the cache off takes the read and then a second code that writes the setting; the next
  // Get sees 0.
  EXPECT_EQ(codes(), (std::vector<std::string>{"0x000740D4", "0x0007C0D8"}));
  EXPECT_EQ(device_.GetWriteCache(&enabled), 1);
  EXPECT_EQ(enabled, 0);
  EXPECT_EQ(device_.SetWriteCache(1), 1);
  EXPECT_EQ(device_.GetWriteCache(&enabled), 1);
  EXPECT_EQ(enabled, 1);
}

TEST_F(ScsiOperations, WriteCacheFailureIsTraced) {
  device_.Close();
  int enabled = 7;
  // With the handle closed the query fails, enabled keeps its 7, and the error number goes into
  // the log.
  EXPECT_EQ(device_.GetWriteCache(&enabled), 0);
  EXPECT_EQ(enabled, 7);
  EXPECT_TRUE(Logged("NvmeSSD::GetWriteCache -> Get disk cache info fail, Getlasterror: 6\n"));
}

TEST_F(ScsiOperations, ResetSendsTheMiniportDeviceReset) {
  // Reset is checked on a separate device opened on the OFA controller.
  NvmeSSD ofa;
  ASSERT_EQ(ofa.OpenController(ControllerOf(kOfaKey)), 1);
  Mark();
  EXPECT_EQ(ofa.Reset(), 1);
  const auto records = Requests(kOfaKey);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value("code", ""), "0x0004D008");
  // These are the header fields MiniportRecord lays out: header length 28, 30 at offset 12, the
  // control code at 16, and at 24 the 128 bytes after the header, so the request is 156 bytes.
  EXPECT_EQ(InField(records[0], 0, 4), 28u);
  EXPECT_EQ(InField(records[0], 12, 4), 30u);
  EXPECT_EQ(InField(records[0], 16, 4), 0xE0002004u);
  EXPECT_EQ(InField(records[0], 24, 4), 128u);
  EXPECT_TRUE(Logged("Reset -> bRet: 1\n"));
  ofa.Close();
  // A device that was never opened refuses the reset and logs 0.
  NvmeSSD closed;
  EXPECT_EQ(closed.Reset(), 0);
  EXPECT_TRUE(Logged("Reset -> bRet: 0\n"));
}

TEST_F(ScsiOperations, ReadNorReadsTheRegisterWindowBelowTheNorBase) {
  std::vector<BYTE> buffer(1024);
  (void)device_.ReadNor(0x60001000, 2, 0, buffer.data());
  const auto commands = Decoded(kInboxKey);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(Hex(commands.back(), "opcode"), 0xFAu);
  EXPECT_EQ(Hex(commands.back(), "cdw12"), 0x1000u);
}

// The NOR window's addresses lie 0x60000000 above the register addresses
// (wrapping): 0x5F5F0000 is register 0xFF5F0000.
TEST_F(ScsiOperations, WriteNorAndReadNorMeetInTheRegisterWindow) {
  std::vector<BYTE> data(512);
  // Uses the same changing pattern as the ten/sixteen test, so a misplaced block would not match.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + 1);
  ASSERT_EQ(device_.WriteNor(0x5F5F0000, 1, 0, data.data()), 1);
  const auto commands = Decoded(kInboxKey);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(Hex(commands.back(), "cdw12"), 0xFF5F0000u);
  std::vector<BYTE> back(512);
  ASSERT_EQ(device_.ReadNor(0x5F5F0000, 1, 0, back.data()), 1);
  EXPECT_EQ(back, data);
  std::vector<BYTE> direct(512);
  // Reading the register address directly returns the same 512 bytes, so WriteNor, ReadNor and
  // ReadReg all reach one store.
  ASSERT_EQ(device_.ReadReg(0xFF5F0000, 512, direct.data()), 1);
  EXPECT_EQ(direct, data);
}

TEST_F(ScsiOperations, ByteOrderReaders) {
  const BYTE bytes[] = {0x12, 0x34, 0x56, 0x78};
  // Both readers take the bytes most significant first: 12 34 gives 0x1234.
  EXPECT_EQ(NvmeSSD::BigEndian16(bytes), 0x1234u);
  EXPECT_EQ(NvmeSSD::BigEndian32(bytes), 0x12345678u);
}

}  // namespace
}  // namespace device_test
