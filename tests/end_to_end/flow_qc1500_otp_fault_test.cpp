// A failed OTP write on the QC1500's padded part, through the real program:
// the request in the full firmware tells the part by its padded ID and
// stops in LLF mode (state 1) with the flag kept; at the logon the LLF part
// writes the settings into the OTP and the write fails (a refused register
// write in a byte, at the first byte, a byte that does not take, a
// read-back refused, a driver's I/O error), leaving what the drive took of
// it; on a drive that reports no serial number the flash ID read before it
// may fail too. The step and the flow fail;
// the flow stays pending and the flag with it. The operator's next run
// writes the settings that differ as whole records behind what is there,
// then formats the drive: no run passes while the OTP lacks the settings.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>

#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "otp_registers.h"

namespace road_test {
namespace {

constexpr char kFlowFailLabel[] = "Label 1004: \"Device operation fail\"";
constexpr char kPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";

// The logon run's vendor commands up to the OTP's first write: the mode
// reads (3), the record read of the blank header (one access), the strap
// read, and the blank check of the sixteen bytes and the end header behind
// them (17 accesses). An access reads with 5 register writes and 8 reads,
// writes with 6 and 7 (OtpAccess in flow_qc1500_test.cpp gives the order).
constexpr int kReadAccessWrites = 5;
constexpr int kReadAccessReads = 8;
constexpr int kWriteAccessWrites = 6;
constexpr int kWriteAccessReads = 7;
constexpr int kReadAccessesFirst = 18;
constexpr int kWritesBeforeFirstByte = kReadAccessesFirst * kReadAccessWrites;
constexpr int kReadsBeforeFirstByte = 3 + 1 + kReadAccessesFirst * kReadAccessReads;

// The vendor write of byte `byte`'s command word (the fourth of its access),
// each byte written and then read back.
DWORD CommandWriteOf(int byte) {
  return kWritesBeforeFirstByte + byte * (kWriteAccessWrites + kReadAccessWrites) + 4;
}
// The vendor read of byte `byte`'s data in its read-back (the last of it).
DWORD ReadBackOf(int byte) {
  return kReadsBeforeFirstByte + byte * (kWriteAccessReads + kReadAccessReads) + kWriteAccessReads +
         kReadAccessReads;
}

nlohmann::json Refused(const char* opcode, DWORD nth) {
  return {{"kind", "nvme_status"},
          {"device", kFlowNvme},
          {"nvme_opcode", opcode},
          {"sct", 0},
          {"sc", 2},
          {"nth", nth}};
}

// The OTP's words as its reader takes them: records from byte 0 to the
// first blank header, the latest record of a word winning.
std::map<int, WORD> EffectiveWords(const std::vector<BYTE>& otp) {
  std::map<int, WORD> words;
  for (std::size_t at = 0; at + 2 <= otp.size() && otp[at] != 0xFF;) {
    const BYTE header = otp[at];
    const int first = otp[at + 1];
    at += 2;
    for (int bit = 0; bit < 8; ++bit) {
      if ((header & (1u << bit)) != 0) continue;
      if (at + 2 > otp.size()) return words;
      words[first + bit] = static_cast<WORD>(otp[at] | (otp[at + 1] << 8));
      at += 2;
    }
  }
  return words;
}

struct OtpFaultRow {
  std::string name;
  nlohmann::json fault;
  std::vector<BYTE> left;      // the OTP's first bytes after the failed write
  std::size_t appendAt;        // where the next run's records go
  std::vector<BYTE> appended;  // and what they are
  // The drive's serial number in place of its own (a factory-blank drive's
  // NULs or blanks): the logon reads its flash ID before the OTP.
  std::optional<std::string> serial = std::nullopt;
  std::string failedStep = "-- Step 00 -- Set Flash Type  -> Fail";
  friend void PrintTo(const OtpFaultRow& row, std::ostream* out) { *out << row.name; }
};

// The settings as the step writes them into a blank OTP: the record of
// words 2-5, then the record of words 10 and 11.
std::vector<BYTE> SettingsRecords() {
  std::vector<BYTE> records =
      test_support::SettingsOtp(kLineFlashType, kLineBankMapping, kLineRomConfig);
  records.resize(16);
  return records;
}

std::vector<BYTE> RomConfigRecord() {
  const std::vector<BYTE> records = SettingsRecords();
  return {records.begin() + 10, records.end()};
}

class Qc1500OtpWriteFault : public ::testing::TestWithParam<OtpFaultRow> {};

TEST_P(Qc1500OtpWriteFault, NoRunPassesUntilTheOtpHoldsTheSettings) {
  const OtpFaultRow& row = GetParam();
  FlowRoad road({PaddedPartDrive(row.serial), PaddedPartPackage()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(TellThePartBySupportList(machine.ProgramFolder(), "C1500R10", "B47R"));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const ProgramEnd start = road.Start();
  ASSERT_TRUE(start.ended) << start.output << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 1);
  ASSERT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 1);

  // The logon: the OTP write fails, and the flow with it.
  ASSERT_TRUE(machine.Edit(
      [&row](nlohmann::json& m) { m["faults"] = nlohmann::json::array({row.fault}); }));
  const ToolEnd failed = road.PowerCycleAndLogon();
  ASSERT_TRUE(failed.reached) << failed.output << road.Debug();
  EXPECT_EQ(road.StepTexts(), std::vector<std::string>{row.failedStep});
  EXPECT_NE(road.Debug().find(kFlowFailLabel), std::string::npos) << road.Debug();
  EXPECT_EQ(road.Debug().find(kPassLabel), std::string::npos) << road.Debug();
  std::vector<BYTE> otp = row.left;
  otp.resize(128, 0xFF);
  EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), otp);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 1);
  EXPECT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 1);

  // The operator's next run of the pending flow: the settings that differ
  // go in, then the LLF part; the flow ends idle.
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }));
  const ProgramEnd next = road.Start();
  ASSERT_TRUE(next.ended) << next.output << road.Debug();
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Set Flash Type  -> Pass",
                                  "-- Step 01 -- Download banka1  -> Pass",
                                  "-- Step 02 -- Load Configure File  -> Pass",
                                  "-- Step 03 -- Download FC Table  -> Pass",
                                  "-- Step 04 -- Llf Init -> Pass",
                                  "-- Step 05 -- Do LLF  -> Pass",
                              }));
  EXPECT_NE(road.Debug().find(kPassLabel), std::string::npos) << road.Debug();
  otp.resize(row.appendAt, 0xFF);
  otp.insert(otp.end(), row.appended.begin(), row.appended.end());
  otp.resize(128, 0xFF);
  const std::vector<BYTE> written = DriveOtp(machine.Folder(), kFlowNvme);
  EXPECT_EQ(written, otp);
  const std::map<int, WORD> words = EffectiveWords(written);
  EXPECT_EQ(words, EffectiveWords(SettingsRecords()));
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
}

std::vector<OtpFaultRow> OtpFaultRows() {
  const std::vector<BYTE> partialRecord = {0xF0, 0x02, 0x25, 0x8A, 0x01};
  const std::vector<BYTE> wholeRecord = {0xF0, 0x02, 0x25, 0x8A, 0x01,
                                         0x00, 0x76, 0x56, 0x34, 0x12};
  const nlohmann::json byteNotTaken = {{"kind", "stuck_register_bits"},
                                       {"device", kFlowNvme},
                                       {"address", "0xFF501600"},
                                       {"mask", "0x01"}};
  const nlohmann::json ioError = {{"kind", "fail_nth"},
                                  {"code", 0},
                                  {"nvme_opcode", "0xFB"},
                                  {"nth", CommandWriteOf(9)},
                                  {"error", 1117}};
  return {
      // Bytes 0-4 taken: a record of words 2-5 whose word 3 reads 0xFF01 and
      // words 4 and 5 0xFFFF, no words 10 and 11. Both records go behind its
      // ten bytes.
      {"CommandRefusedInTheSixthByte", Refused("0xFB", CommandWriteOf(5)), partialRecord, 10,
       SettingsRecords()},
      // Nothing taken: the OTP stays blank, the records go from byte 0.
      {"CommandRefusedInTheFirstByte",
       Refused("0xFB", CommandWriteOf(0)),
       {},
       0,
       SettingsRecords()},
      // The third byte does not take (0x25 goes in as 0x24): its read-back
      // stops the write.
      {"ThirdByteNotTaken", byteNotTaken, {0xF0, 0x02, 0x24}, 10, SettingsRecords()},
      // Bytes 0-2 taken, the third's read-back refused.
      {"ReadBackRefusedInTheThirdByte",
       Refused("0xFA", ReadBackOf(2)),
       {0xF0, 0x02, 0x25},
       10,
       SettingsRecords()},
      // The drive took byte 9's command, the driver failed its request: the
      // record of words 2-5 is whole; only words 10 and 11 go in.
      {"IoErrorAfterTheTenthByte", ioError, wholeRecord, 10, RomConfigRecord()},
      // A drive that reports no serial number: the same byte does not take.
      {"ThirdByteNotTakenOnAnEmptySerial",
       byteNotTaken,
       {0xF0, 0x02, 0x24},
       10,
       SettingsRecords(),
       std::string(20, '\0')},
      {"ThirdByteNotTakenOnABlankSerial",
       byteNotTaken,
       {0xF0, 0x02, 0x24},
       10,
       SettingsRecords(),
       ""},
      // Its flash ID cannot be read (the read-ID command, the logon's first
      // vendor control command, refused): what the flag is owed is not
      // known, nothing goes into the OTP.
      {"FlashIdUnreadOnABlankSerial",
       Refused("0xFC", 1),
       {},
       0,
       SettingsRecords(),
       "",
       "-- Step 00 -- Set Flash Type  -> Fail  --  Get flash id fail"},
  };
}

INSTANTIATE_TEST_SUITE_P(Faults, Qc1500OtpWriteFault, ::testing::ValuesIn(OtpFaultRows()),
                         RowName());

}  // namespace
}  // namespace road_test
