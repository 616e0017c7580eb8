// The OTP settings of the QC1500 line: the records read from a drive's OTP
// (empty, one, several, full, cut off at its end), the map of their words,
// the records and bytes new words make, the settings step with its bytes on
// the drive, and its failures (a dead OTP controller, a refused register
// access, records that would not fit), through the facade on the line's
// machine.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/kernel_object.h"
#include "qc1500_fixture.h"
#include "sim/machine.h"

namespace qc1500_test {
namespace {

using Bytes = std::vector<BYTE>;

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// `count` one-word records for word 20 (4 bytes each).
Bytes OneWordRecords(int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) {
    bytes.insert(bytes.end(), {0xFE, 20, static_cast<BYTE>(i), 0x00});
  }
  return bytes;
}

struct ReadCase {
  const char* name;
  Bytes otp;
  int empty;
  int records;
  std::vector<std::pair<int, WORD>> map;  // (index, value) in the map's order
};

class OtpTest : public Qc1500Test {};

TEST_F(OtpTest, TheRecordsAreReadUpToTheFirstBlankHeaderOrTheEnd) {
  const ReadCase cases[] = {
      {"empty", {}, 1, 0, {}},
      {"one", {0xFC, 0x02, 0x25, 0x8A, 0x01, 0x00}, 0, 1, {{2, 0x8A25}, {3, 0x0001}}},
      {"several, the latest wins",
       {0xFC, 0x02, 0x11, 0x11, 0x22, 0x22, 0xFE, 0x02, 0x33, 0x33, 0xF1, 0x0A, 0x44, 0x44, 0x55,
        0x55, 0x66, 0x66},
       0,
       3,
       {{2, 0x3333}, {3, 0x2222}, {11, 0x4444}, {12, 0x5555}, {13, 0x6666}}},
      // 32 records fill all 1024 bits: nothing is read past the end.
      {"full", OneWordRecords(32), 0, 32, {{20, 0x001F}}},
      // The last record's words run past bit 1024: it is no record.
      {"cut off", Concat({OneWordRecords(31), {0xF8, 0x04, 0x01, 0x02}}), 0, 31, {{20, 0x001E}}},
  };
  for (const ReadCase& each : cases) {
    SCOPED_TRACE(each.name);
    SetOtp(kSpiDrive, each.otp);
    auto& op = Bind(kSpiDrive);
    int empty = -1;
    ASSERT_EQ(op.ReadOtpInfoFromDevice(&empty), 1);
    EXPECT_EQ(empty, each.empty);
    EXPECT_EQ(op.m_nOtpCommandCount, each.records);
    op.OtpCommandToMap();
    std::vector<std::pair<int, WORD>> map;
    map.reserve(static_cast<std::size_t>(op.m_nOtpInfoCount));
    for (int i = 0; i < op.m_nOtpInfoCount; ++i)
      map.emplace_back(op.m_otpInfos[i].index, op.m_otpInfos[i].value);
    EXPECT_EQ(map, each.map);
    // One 8-bit read for each byte taken: none past the end of the OTP.
    const auto requests = RegisterRequests(VendorCommands());
    const auto reads = std::count(requests.begin(), requests.end(), "r ff501608");
    const std::size_t used = std::min<std::size_t>(each.otp.size() + 1, 128);
    EXPECT_EQ(static_cast<std::size_t>(reads), std::string(each.name) == "cut off" ? 128u : used);
  }
}

TEST_F(OtpTest, OneByteReadTakesTheRegistersInTheirOrderAndKeepsTheCommandBits) {
  SetOtp(kSpiDrive, {0x5A});
  // Bits of the command word that the driver keeps, and bits it drops.
  ASSERT_TRUE(drive_test::ControllerOf(kSpiDrive).WriteMemory(0xFF501604,
                                                              drive_test::WordBytes(0xFC0FF0FF)));
  auto& op = Bind(kSpiDrive);
  int data = 0;
  ASSERT_EQ(op.DeviceReadOtp(0, 8, &data), 1);
  EXPECT_EQ(data, 0x5A);
  EXPECT_EQ(RegisterRequests(VendorCommands()),
            (std::vector<std::string>{"r ff50103c", "w ff50103c", "r ff501588", "w ff501588",
                                      "r ff50160c", "r ff501604", "w ff501604", "r ff50160c",
                                      "w ff501588", "r ff501580", "r ff50103c", "w ff50103c",
                                      "r ff501608"}));
  EXPECT_EQ(Word(kSpiDrive, 0xFF501604), 0xFC0000C0u | 0x05u | (8u << 20));
  // The power goes; bit 30 of the enable stays as the register had it.
  EXPECT_EQ(Word(kSpiDrive, 0xFF50103C), 0x40000000u);

  // A write: data first, the write opcode with its address and count.
  ASSERT_EQ(op.DeviceWriteOtp(16, 8, 0xA5), 1);
  EXPECT_EQ(Word(kSpiDrive, 0xFF501604), 0xFC0000C0u | 0x13u | (16u << 8) | (8u << 20));
  EXPECT_EQ(Otp(kSpiDrive)[2], 0xA5);
  // An address past the OTP is refused before the drive is touched.
  Mark();
  EXPECT_EQ(op.DeviceWriteOtp(1024, 8, 0), 0);
  EXPECT_TRUE(VendorCommands().empty());
  EXPECT_TRUE(
      Logged("MPTestOperationQC1500Nvme::DeviceWriteOtp -> [DUT 0] OTP addr 0x400 invalid\n"));
}

TEST_F(OtpTest, ADeadControllerFailsWithinItsTimeAndClosesTheDrive) {
  auto& op = Bind(kDeadDrive);
  int data = 0;
  const std::size_t handles = platform::OpenHandleCount();
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(op.DeviceReadOtp(0, 8, &data), 0);
  // The wait runs on the machine clock, however few polls fit into it.
  EXPECT_GE(GetTickCount64() - start, 5000u);
  EXPECT_TRUE(
      Logged("MPTestOperationQC1500Nvme::DeviceInitOtp -> [DUT 0] OTP read write reg fail "
             "-- line 5\n"));
  EXPECT_TRUE(Logged("MPTestOperationQC1500Nvme::DeviceReadOtp -> [DUT 0] OTP init fail\n"));
  EXPECT_EQ(platform::OpenHandleCount(), handles);
  // The same for a write, and for the settings step.
  EXPECT_EQ(op.DeviceWriteOtp(0, 8, 0), 0);
  EXPECT_EQ(platform::OpenHandleCount(), handles);
}

struct RegisterFaultCase {
  const char* name;
  bool write;
  const char* opcode;  // the register read (0xFA) or write (0xFB) refused
  int nth;
  const char* line;     // logged under the operation the access belongs to
  const char* outcome;  // what the access's caller logs, if anything
};

TEST_F(OtpTest, AFailedRegisterAccessIsLoggedUnderTheOperationItBelongsTo) {
  const RegisterFaultCase cases[] = {
      {"power on", false, "0xFB", 1, "DeviceInitOtp -> [DUT 0] OTP read write reg fail -- line 2\n",
       "DeviceReadOtp -> [DUT 0] OTP init fail\n"},
      {"read command", false, "0xFA", 4,
       "DeviceReadOtp -> [DUT 0] OTP read write reg fail -- line 6\n", nullptr},
      {"read data", false, "0xFA", 8,
       "DeviceReadOtp -> [DUT 0] OTP read write reg fail -- line 9\n", nullptr},
      {"stop", false, "0xFB", 4,
       "DeviceShuntDownOtp -> [DUT 0] OTP read write reg fail -- line 14\n",
       "DeviceReadOtp -> [DUT 0] OTP shutdown fail\n"},
      {"write data", true, "0xFB", 3,
       "DeviceWriteOtp -> [DUT 0] OTP read write reg fail -- line 10\n", nullptr},
      {"write command", true, "0xFB", 4,
       "DeviceWriteOtp -> [DUT 0] OTP read write reg fail -- line 12\n", nullptr},
  };
  SetOtp(kSpiDrive, {0x5A});
  for (const RegisterFaultCase& each : cases) {
    SCOPED_TRACE(each.name);
    auto& op = Bind(kSpiDrive);
    platform::debug::ClearCaptured();
    const std::size_t handles = platform::OpenHandleCount();
    AddFault({{"kind", "nvme_status"},
              {"nvme_opcode", each.opcode},
              {"nth", each.nth},
              {"sct", 0},
              {"sc", 2}});
    int data = 0;
    EXPECT_EQ(each.write ? op.DeviceWriteOtp(16, 8, 0xA5) : op.DeviceReadOtp(0, 8, &data), 0);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_TRUE(Logged(std::string("MPTestOperationQC1500Nvme::") + each.line));
    if (each.outcome != nullptr) {
      EXPECT_TRUE(Logged(std::string("MPTestOperationQC1500Nvme::") + each.outcome));
    }
    EXPECT_EQ(platform::OpenHandleCount(), handles);
  }
  EXPECT_EQ(Otp(kSpiDrive)[2], 0xFF);
}

struct GroupCase {
  const char* name;
  std::vector<UINT> indices;
  int result;
  Bytes bytes;
};

TEST_F(OtpTest, NewWordsGroupIntoRecordsWithinEightOfTheirFirst) {
  std::map<UINT, WORD> values;
  for (UINT i = 0; i < 20; ++i) values[i] = static_cast<WORD>(0x1100 * (i % 15) + i);
  const GroupCase cases[] = {
      {"settings words",
       {2, 3, 4, 5, 10, 11},
       1,
       {0xF0, 0x02, 0x02, 0x22, 0x03, 0x33, 0x04, 0x44, 0x05, 0x55, 0xFC, 0x0A, 0x0A, 0xAA, 0x0B,
        0xBB}},
      {"eight in one",
       {2, 3, 4, 5, 6, 7, 8, 9},
       1,
       {0x00, 0x02, 0x02, 0x22, 0x03, 0x33, 0x04, 0x44, 0x05, 0x55, 0x06, 0x66, 0x07, 0x77, 0x08,
        0x88, 0x09, 0x99}},
      {"the ninth starts a record", {2, 10}, 1, {0xFE, 0x02, 0x02, 0x22, 0xFE, 0x0A, 0x0A, 0xAA}},
      {"gaps inside a record", {4, 6, 11}, 1, {0x7A, 0x04, 0x04, 0x44, 0x06, 0x66, 0x0B, 0xBB}},
      {"eight above the first starts a record",
       {4, 6, 12},
       1,
       {0xFA, 0x04, 0x04, 0x44, 0x06, 0x66, 0xFE, 0x0C, 0x0C, 0xCC}},
      {"nothing", {}, 1, {}},
  };
  auto& op = Bind(kSpiDrive);
  for (const GroupCase& each : cases) {
    SCOPED_TRACE(each.name);
    std::map<UINT, WORD> map;
    for (const UINT index : each.indices) map[index] = values[index];
    std::vector<OtpCommand> records;
    EXPECT_EQ(op.GenOtpCommand(map, each.indices, records), each.result);
    Bytes bytes = {0x99};  // cleared first
    MPTestOperationQC1500Nvme::OtpCommandToBytes(records, bytes);
    EXPECT_EQ(bytes, each.bytes);
  }
  // A list and a map of different sizes write nothing; a word without a
  // value makes no record.
  std::vector<OtpCommand> records;
  EXPECT_EQ(op.GenOtpCommand({{2, 1}}, {2, 3}, records), 1);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(op.GenOtpCommand({{2, 1}, {4, 1}}, {2, 3}, records), 0);
  // The single record's own checks: 1 to 8 words, within 8 of the first.
  EXPECT_EQ(op.GenOtpCommand(std::vector<OtpInfo>{}, records), 0);
  std::vector<OtpInfo> nine;
  nine.reserve(9);
  for (int i = 0; i < 9; ++i) nine.push_back({i, 0});
  EXPECT_EQ(op.GenOtpCommand(nine, records), 0);
  EXPECT_EQ(op.GenOtpCommand({{2, 0}, {10, 0}}, records), 0);
  EXPECT_EQ(op.GenOtpCommand({{5, 0}, {3, 0}}, records), 0);
  EXPECT_TRUE(records.empty());
}

// The settings step on a drive: the OTP bytes it leaves.
struct SettingCase {
  const char* name;
  Bytes before;
  Bytes after;  // the OTP's bytes after the step, the rest blank
  int result;
  const char* log;           // what the step logs
  const char* writerLog;     // what the writer logs
  bool weakDataBit = false;  // bit 0 of the data to program always reads 0
};

TEST_F(OtpTest, TheSettingsStepAppendsTheWordsThatDiffer) {
  auto& probe = Bind(kSpiDrive);
  const DWORD rom = probe.GenNewRomConfigValue();
  auto le16 = [](DWORD v, int shift) {
    return Bytes{static_cast<BYTE>(v >> shift), static_cast<BYTE>(v >> (shift + 8))};
  };
  const Bytes settings = Concat({{0xF0, 0x02},
                                 le16(kFlashType, 0),
                                 le16(kFlashType, 16),
                                 le16(kBankMapping, 0),
                                 le16(kBankMapping, 16),
                                 {0xFC, 0x0A},
                                 le16(rom, 0),
                                 le16(rom, 16)});
  const Bytes& current = settings;
  // The flash type's high word alone differs: both of its words again.
  const Bytes highWordOld = Concat({{0xF0, 0x02},
                                    le16(kFlashType, 0),
                                    {0x00, 0x00},
                                    le16(kBankMapping, 0),
                                    le16(kBankMapping, 16),
                                    {0xFC, 0x0A},
                                    le16(rom, 0),
                                    le16(rom, 16)});
  const Bytes highWordNew = Concat({{0xFC, 0x02}, le16(kFlashType, 0), le16(kFlashType, 16)});
  // The same, then records up to byte 122, where a three-word record is cut
  // off by the OTP's end: the new six bytes would fit over what it left.
  const Bytes cutOff = Concat({highWordOld,
                               OneWordRecords(25),
                               {0xF3, 0x14, 0x61, 0x62, 0x63, 0x64},
                               {0xF8, 0x14, 0x71, 0x72, 0x73, 0x74}});
  // Bytes programmed behind the blank header that ends the records.
  const Bytes behindTheEnd = Concat({Bytes(5, 0xFF), {0x3C}});
  const Bytes behindTheRecords = Concat({Bytes(16, 0xFF), {0x7E}});
  const SettingCase cases[] = {
      {"blank", {}, settings, 1, nullptr, nullptr},
      {"all current", current, current, 1, "OTP info ready", nullptr},
      {"high word only", highWordOld, Concat({highWordOld, highWordNew}), 1, nullptr, nullptr},
      // 120 bytes in use: 16 more would pass bit 1024.
      {"no room", OneWordRecords(30), OneWordRecords(30), 0, "Write OTP info to device fail",
       "OTP addr 0x440 invalid"},
      {"a record cut off at the end", cutOff, cutOff, 0, "Write OTP info to device fail",
       "Addr: 976 (bit) not blank: 0xf8"},
      {"programmed after the end header", behindTheEnd, behindTheEnd, 0,
       "Write OTP info to device fail", "Addr: 40 (bit) not blank: 0x3c"},
      {"programmed right behind the new records", behindTheRecords, behindTheRecords, 0,
       "Write OTP info to device fail", "Addr: 128 (bit) not blank: 0x7e"},
      // 0x25, the third byte, goes in as 0x24: the read-back stops the step
      // there.
      {"a byte that does not take",
       {},
       {0xF0, 0x02, 0x24},
       0,
       "Write OTP info to device fail",
       "Addr: 16 (bit) reads 0x24 after the write",
       true},
  };
  for (const SettingCase& each : cases) {
    SCOPED_TRACE(each.name);
    SetOtp(kSpiDrive, each.before);
    auto& op = Bind(kSpiDrive);
    if (each.weakDataBit) {
      AddFault({{"kind", "stuck_register_bits"}, {"address", "0xFF501600"}, {"mask", "0x01"}});
    }
    op.m_bOtpUpdatePadding = 1;
    KeepPadding(1);
    platform::debug::ClearCaptured();
    EXPECT_EQ(op.WriteSettingToOtp(), each.result);
    sim::Machine::Current().GetFaults().Clear();
    // The object's flag goes once the OTP holds the settings; a failed
    // write leaves it. The registry keeps it for the flow's next run either
    // way, until the flow ends.
    EXPECT_EQ(op.m_bOtpUpdatePadding, each.result ? 0 : 1);
    EXPECT_EQ(KeptPadding(), std::optional<DWORD>(1));
    EXPECT_EQ(Text(op),
              std::string("-- Step 00 -- Set Flash Type  -> ") + (each.result ? "Pass" : "Fail"));
    Bytes expected = each.after;
    expected.resize(128, 0xFF);
    EXPECT_EQ(Otp(kSpiDrive), expected);
    if (each.log != nullptr) {
      EXPECT_TRUE(Logged(std::string("MPTestOperationQC1500Nvme::WriteSettingToOtp -> [DUT 0] ") +
                         each.log + "\n"));
    }
    if (each.writerLog != nullptr) {
      EXPECT_TRUE(Logged(std::string("MPTestOperationQC1500Nvme::WriteOtpToDevice -> [DUT 0] ") +
                         each.writerLog + "\n"));
    }
  }
}

TEST_F(OtpTest, ADeadOtpFailsTheSettingsStepWithoutAWrite) {
  auto& op = Bind(kDeadDrive);
  EXPECT_EQ(op.WriteSettingToOtp(), 0);
  EXPECT_EQ(Text(op), "-- Step 00 -- Set Flash Type  -> Fail");
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1500Nvme::WriteSettingToOtp -> [DUT 0] Read OTP from device fail\n"));
  const auto requests = RegisterRequests(VendorCommands());
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "w ff501604"), 0);
}

}  // namespace
}  // namespace qc1500_test
