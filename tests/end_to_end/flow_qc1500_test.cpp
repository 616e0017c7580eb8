// The QC1500 line's flows through the real program on a QC1500 and a
// QC1700 drive, each at the controller addresses of its own: from its full
// firmware the whole-system chain to LLF mode (state 1); after the power
// cycle the system block destroyed, the loader, LLF mode and the tag cleared to state
// 3; after the power cycle the SPI code and its tagged settings to state 4;
// after the next the LLF part, the flow ending idle. At each stage the
// texts, the registry, the requests in order, the NOR's words and the OTP,
// which a flow in DL_MODE leaves blank. Without DL_MODE, a part told only by
// its padded ID gets its settings in the OTP after the power cycle, once,
// and never in another drive's: not after a request that stopped for no
// power cycle, nor in a drive that took its place across the power cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>

#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "le_words.h"
#include "otp_registers.h"
#include "platform/text.h"

namespace road_test {
namespace {

constexpr DWORD kModeRegister = 0xFF501020;
constexpr DWORD kLlfModeBits = 0xE0;
constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kSettingsBlock = 0xBFC7FE00;
constexpr DWORD kFlashType = kLineFlashType;      // tag nibble 5
constexpr DWORD kBankMapping = kLineBankMapping;  // tag nibble 6
constexpr DWORD kBlockBytes = 4096;

using test_support::LeWordAt;
using test_support::LeWordBytes;

std::string Hex8(DWORD value) {
  char text[12];
  (void)std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The line moves its loaders and bank image in verified 4 KiB blocks: a run
// of two or more ("pieces <a> x1", "pieces <a+4096> x1", ...) reads as one
// entry "blocks <first> xN".
std::vector<std::string> WithBlockRuns(const std::vector<std::string>& requests) {
  std::vector<std::string> merged;
  DWORD next = 0;
  unsigned count = 0;
  for (const std::string& request : requests) {
    unsigned address = 0;
    unsigned pieces = 0;
    const bool single =
        std::sscanf(request.c_str(), "pieces %x x%u", &address, &pieces) == 2 && pieces == 1;
    if (single && count > 0 && address == next) {
      ++count;
      merged.back() =
          "blocks " + Hex8(address - (count - 1) * kBlockBytes) + " x" + std::to_string(count);
      next = address + kBlockBytes;
      continue;
    }
    count = single ? 1 : 0;
    next = address + kBlockBytes;
    merged.push_back(request);
  }
  return merged;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The QC1500's system block as its class reads it: vendor word, capacity,
// geometry, the eight bank-mapping words twice over, then the mode test.
std::vector<std::string> SystemBlockReads() {
  std::vector<std::string> reads = {"fa/00 ad09bc78", "fa/00 ad09bc70", "fa/00 ad09bc50"};
  for (DWORD word = 0; word < 16; ++word) reads.push_back("fa/00 " + Hex8(0xAD09B790 + 4 * word));
  reads.emplace_back("fa/00 ff501020");
  return reads;
}

// The whole-system chain on a drive in its firmware.
const std::vector<std::string> kWholeSystemChain = {
    "fa/00 ff501018", "fa/00 ff501020",  // the flow's mode tests
    "fa/00 ff501020", "fb/00 ff501020",  // LLF mode patch
    "fc/04"};                            // LLF mode

// Each family's controller addresses, as the trace must show them.
struct LineRow {
  std::string name;
  bool qc1700;
  DWORD parameter;  // the LLF parameter word
  DWORD banka1;
  DWORD config;
  DWORD fcTable;
  DWORD bankImage;
  // The request starts the whole-system chain on the drive in its firmware;
  // the QC1700 reads no system block, so no configuration matches it and
  // the test puts it into LLF mode (state 1) itself.
  bool fromFirmware;
  friend void PrintTo(const LineRow& row, std::ostream* out) { *out << row.name; }
};

// Stage 0, the full firmware (the machine powered on): the request reads
// the system block and takes the configuration whose last LBA and mapping
// words are the drive's; the whole-system chain patches the mode register,
// which the drive keeps across the power cycle, and hands the program
// state 1.
void RunWholeSystemStage(FlowRoad& road, const std::vector<BYTE>& blank) {
  const RoadMachine& machine = road.Machine();
  const ProgramEnd start = road.Start();
  ASSERT_TRUE(start.ended) << start.output;
  const auto boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].text,
            "All Data will be deleted\r\nAnd may restart manually few times\r\nConfirm to go on ?");
  EXPECT_EQ(road.StepTexts(),
            std::vector<std::string>{"-- Step 00 -- Switch To Llf Mode  ->   Pass"});
  std::vector<std::string> systemBlock = {"fa/40", "fa/00 ff501098"};
  Append(systemBlock, SystemBlockReads());
  Append(systemBlock, kWholeSystemChain);
  EXPECT_EQ(road.Requests(), systemBlock);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 1);
  EXPECT_EQ(machine.RegistryText(L"nandType"), "B47R");
  EXPECT_EQ(machine.RegistryText(L"config"), kLlfConfigName);
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(LeWordAt(road.Memory(kModeRegister, 4)) & kLlfModeBits, kLlfModeBits);
  EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), blank);
}

class Qc1500LineFlow : public ::testing::TestWithParam<LineRow> {};

TEST_P(Qc1500LineFlow, GoesFromItsFirmwareThroughLlfModeSpiAndLlf) {
  const LineRow& row = GetParam();
  FlowRoad road(
      {WithQc1500Line({.qc1700 = row.qc1700, .formatted = true}),
       Qc1500LinePackage(row.qc1700, {"DL_MODE=1", "FLASH_TYPE=0x00018A25", "LLF_ALL_WAIT_TIME=10",
                                      "[FW_SECTION]", "0x010_4_SYS_BANKMAPPING=0x12345676"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const LlfImages& images = road.Images();
  const std::vector<BYTE> blank(128, 0xFF);
  ASSERT_EQ(DriveOtp(machine.Folder(), kFlowNvme), blank);
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  if (row.fromFirmware) {
    RunWholeSystemStage(road, blank);
  } else {
    // What the whole-system stage leaves: the drive's LLF mode bits set,
    // which it keeps across the power cycle, and state 1.
    const DWORD mode = LeWordAt(road.Memory(kModeRegister, 4));
    ASSERT_TRUE(road.SetMemory(kModeRegister, LeWordBytes(mode | kLlfModeBits)));
    ASSERT_TRUE(LeavePendingWork(machine, 1));
  }
  if (HasFatalFailure()) return;

  // Stage 1, the SPI code in LLF mode: the system block destroyed after its
  // parameter word, the loader, LLF mode, the settings and tag cleared.
  if (row.fromFirmware) {
    const ToolEnd first = road.PowerCycleAndLogon();
    ASSERT_EQ(first.exitCode, 0) << first.output;
  } else {
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    const ProgramEnd first = road.Start();
    ASSERT_TRUE(first.ended) << first.output;
  }
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Clear system block  -> Pass",
                                  "-- Step 01 -- Download banka1  -> Pass",
                                  "-- Step 02 -- Switch To Llf Mode  ->   Pass",
                                  "-- Step 03 -- Clear DL Tag and setting in SPI  -> Pass",
                              }));
  EXPECT_EQ(WithBlockRuns(road.Requests()),
            (std::vector<std::string>{
                "fa/00 ff501098",  // the scan's edition
                "fa/00 ff501018",
                "fa/00 ff501020",  // strap, mode
                "fb/00 " + Hex8(row.parameter),
                "fa/00 " + Hex8(row.parameter),  // its word
                "fc/44",
                "fa/41",                               // system block destroyed
                "pieces " + Hex8(row.banka1) + " x1",  // banka1: one 4 KiB block
                "fa/00 ff501020",
                "fb/00 ff501020",
                "fc/04",           // LLF mode patch, LLF mode
                "fa/00 ff501020",  // mode
                "fb/00 a003fffc",
                "fa/00 a003fffc",  // download tag
                "fb/00 a003ffe0",
                "fa/00 a003ffe0",  // flash type word
                "fb/00 a003ffe4",
                "fa/00 a003ffe4",  // mapping word
                "fb/00 a003fff0",
                "fa/00 a003fff0"  // ROM word
            }));
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(road.Memory(row.banka1, static_cast<DWORD>(images.banka1.size())), images.banka1);
  EXPECT_EQ(LeWordAt(road.Memory(0xBFC7FFFC, 4)), 0u);
  EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), blank);

  // Stage 2, the ROM code: the NOR erased, the SPI code and its three
  // tagged settings words with the download tag.
  const ToolEnd second = road.PowerCycleAndLogon();
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{"-- Step 00 -- Download Spi  -> Pass",
                                                        "-- Step 01 -- Set Flash Type  -> Pass"}));
  EXPECT_EQ(WithBlockRuns(road.Requests()),
            (std::vector<std::string>{
                "fa/00 ff501098", "fa/00 ff501018", "fa/00 ff501020",
                "fc/00 00000000",                        // NOR erase
                "pieces bfc40000 x12",                   // SPI image
                "fa/01 bfc7fe00", "pieces bfc7fe00 x1",  // download tag
                "fa/00 ff501018", "fa/00 ff501020",      // ROM or EA block
                "fa/01 bfc7fe00", "pieces bfc7fe00 x1"   // settings words
            }));
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4);
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(road.Memory(kSpiWindow, static_cast<DWORD>(images.spi.size())), images.spi);
  const std::vector<BYTE> settings = road.Memory(kSettingsBlock, 512);
  EXPECT_EQ(LeWordAt(settings, 0x1E0), kFlashType);
  EXPECT_EQ(LeWordAt(settings, 0x1E4), kBankMapping);
  EXPECT_EQ(LeWordAt(settings, 0x1F0) & 0xF, 7u);
  EXPECT_EQ(LeWordAt(settings, 0x1FC), 0xAA55AA55u);
  EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), blank);

  // Stage 3, the SPI code: the LLF part; the flow ends idle, the drive out
  // of LLF mode.
  const ToolEnd third = road.PowerCycleAndLogon();
  ASSERT_EQ(third.exitCode, 0) << third.output;
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Check Flash Type  -> Pass",
                                  "-- Step 01 -- Download banka1  -> Pass",
                                  "-- Step 02 -- Load Configure File  -> Pass",
                                  "-- Step 03 -- Download FC Table  -> Pass",
                                  "-- Step 04 -- Llf Init -> Pass",
                                  "-- Step 05 -- Do LLF  -> Pass",
                              }));
  EXPECT_EQ(WithBlockRuns(road.Requests()),
            (std::vector<std::string>{
                "fa/00 ff501098", "fa/00 ff501018", "fa/00 ff501020", "fa/00 ff501020",
                "fa/00 a003ffe0",                          // flash type check
                "pieces " + Hex8(row.banka1) + " x1",      // banka1
                "pieces " + Hex8(row.config) + " x8",      // configuration
                "pieces " + Hex8(row.fcTable) + " x4",     // tables
                "fc/47", "fa/41",                          // LLF init, polls
                "blocks " + Hex8(row.bankImage) + " x56",  // bank image
                "fc/46", "fa/41"                           // LLF all, polls
            }));
  ExpectSettledBefore(road.Debug(), kFlowPassLabel);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  for (const wchar_t* cleared : {L"RebootTimes", L"nandType", L"config"}) {
    EXPECT_EQ(machine.RegistryText(cleared), "") << platform::ToUtf8(cleared);
  }
  std::vector<BYTE> bank = images.bankImage;
  bank.resize((bank.size() + kBlockBytes - 1) / kBlockBytes * kBlockBytes, 0);
  EXPECT_EQ(road.Memory(row.bankImage, static_cast<DWORD>(bank.size())), bank);
  EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), blank);
  // The LLF ended LLF mode: the next power-on leaves the bits clear.
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  EXPECT_EQ(LeWordAt(road.Memory(kModeRegister, 4)) & kLlfModeBits, 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, Qc1500LineFlow,
                         ::testing::Values(LineRow{"Qc1500", false, 0xA0122040, 0x80100000,
                                                   0xAC003520, 0xAC000000, 0xACFD4000, true},
                                           LineRow{"Qc1700", true, 0xA00E0600, 0x80200000,
                                                   0xA10035A0, 0xA1000000, 0xA2000000, false}),
                         RowName());

// Without DL_MODE and with PROGRAM_EFUSE, on a QC1500 whose part the package
// knows only by its flash ID shifted one byte: the request in the full
// firmware finds the part that way and keeps the flag beside the LLF
// information; after the power cycle the normal chain writes the part's
// settings into the OTP, then runs the LLF part. A second flow on the drive
// finds the OTP ready and writes nothing.
// One access to the OTP through its registers: power and mode on, ready
// status, (the data byte,) the command word read and written with its kept
// bits, done status, mode off, stop status, power off (, the data read).
std::vector<std::string> OtpAccess(bool write) {
  std::vector<std::string> access = {"fa/00 ff50103c", "fb/00 ff50103c", "fa/00 ff501588",
                                     "fb/00 ff501588", "fa/00 ff50160c"};
  if (write) access.emplace_back("fb/00 ff501600");
  Append(access, {"fa/00 ff501604", "fb/00 ff501604", "fa/00 ff50160c", "fb/00 ff501588",
                  "fa/00 ff501580", "fa/00 ff50103c", "fb/00 ff50103c"});
  if (!write) access.emplace_back("fa/00 ff501608");
  return access;
}

// The OTP bytes, in bit order, that the program logs as it writes them.
std::vector<std::string> WrittenOtpLines(const std::string& debug) {
  std::vector<std::string> lines;
  const std::string mark = "MPTestOperationQC1500Nvme::WriteOtpToDevice -> [DUT 0] Addr: ";
  for (std::size_t at = debug.find(mark); at != std::string::npos; at = debug.find(mark, at + 1)) {
    lines.push_back(debug.substr(at + mark.size(), debug.find('\n', at) - at - mark.size()));
  }
  return lines;
}

// The LLF part after the OTP's settings.
const std::vector<std::string> kLlfPartWithOtp = {"-- Step 00 -- Set Flash Type  -> Pass",
                                                  "-- Step 01 -- Download banka1  -> Pass",
                                                  "-- Step 02 -- Load Configure File  -> Pass",
                                                  "-- Step 03 -- Download FC Table  -> Pass",
                                                  "-- Step 04 -- Llf Init -> Pass",
                                                  "-- Step 05 -- Do LLF  -> Pass"};

// The serial number a drive of the padded part reports, and what the
// program keeps of it with the LLF information.
struct SerialRow {
  std::string name;
  std::optional<std::string> serial;  // nullopt: the line's drive's own
  std::string kept;
  friend void PrintTo(const SerialRow& row, std::ostream* out) { *out << row.name; }
};

// The flash ID the part is found by, as the program keeps it.
// The OTP step refused where the flag kept for the flow cannot be bound to
// the drive at hand.
const std::vector<std::string> kOtpSettingUnknown = {
    "-- Step 00 -- Set Flash Type  -> Fail  --  OTP setting not detected for this device"};

// Nothing of the OTP padding flag left in the registry, nor the flash ID
// it was kept for.
void ExpectNoKeptFlag(const RoadMachine& machine) {
  EXPECT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 0);
  EXPECT_EQ(machine.RegistryText(L"OtpUpdatePaddingFlashId"), "");
}

constexpr char kPartFlashId[] = "2c c3 08 32 ea 30 00 00";

// A factory-blank drive reports no serial number: its identify field holds
// NULs (the program keeps an empty text) or blanks.
const SerialRow kEmptySerial{"EmptySerial", std::string(20, '\0'), ""};
const SerialRow kBlankSerial{"BlankSerial", "", std::string(20, ' ')};

// The flash-ID read at the QC1500's addresses: the response state cleared,
// read-ID, its polls, the ID block.
const std::vector<std::string> kFlashIdRead = {"fa/00 ac00d550", "fb/00 ac00d550", "fc/50", "fa/41",
                                               "fa/01 ac00d560"};

class Qc1500PaddedPart : public ::testing::TestWithParam<SerialRow> {};

// Without DL_MODE and with PROGRAM_EFUSE, a QC1500 in its full firmware
// whose part neither its firmware nor its system block names: the request
// tells the part by the package's support list, which knows it only by its
// flash ID shifted one byte, and keeps that beside the LLF information,
// bound to the flash ID; the whole-system chain leaves the drive in LLF
// mode (state 1). After the power cycle the normal chain writes the part's
// settings into the OTP, then runs the LLF part. A second flow on the drive
// finds the OTP ready and writes nothing. A drive that reports no serial
// number cannot be told from another by it: the chain reads its flash ID
// again before the OTP, and the flag holds for the part it was kept for.
TEST_P(Qc1500PaddedPart, GetsItsOtpSettingsAfterThePowerCycleAndOnlyOnce) {
  const SerialRow& row = GetParam();
  const bool named = !row.serial.has_value();
  FlowRoad road({PaddedPartDrive(row.serial), PaddedPartPackage()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(TellThePartBySupportList(machine.ProgramFolder(), "C1500R10", "B47R"));
  const std::vector<BYTE> blank(128, 0xFF);
  const std::vector<BYTE> settings =
      test_support::SettingsOtp(kFlashType, kBankMapping, kLineRomConfig);
  const std::vector<std::string> settingsLines = {
      "0 (bit) value : 0xf0",  "8 (bit) value : 0x02",   "16 (bit) value : 0x25",
      "24 (bit) value : 0x8a", "32 (bit) value : 0x01",  "40 (bit) value : 0x00",
      "48 (bit) value : 0x76", "56 (bit) value : 0x56",  "64 (bit) value : 0x34",
      "72 (bit) value : 0x12", "80 (bit) value : 0xfc",  "88 (bit) value : 0x0a",
      "96 (bit) value : 0x07", "104 (bit) value : 0x50", "112 (bit) value : 0x00",
      "120 (bit) value : 0x00"};
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "second flow" : "first flow");
    // The flow request in the full firmware: the system block at the
    // selection and again at the request, the part told by its padded ID
    // (read-ID, its flash-ID block), then the whole-system chain.
    const ProgramEnd start = road.Start();
    ASSERT_TRUE(start.ended) << start.output;
    const auto boxes = road.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << road.Debug();
    EXPECT_EQ(boxes[0].text,
              "All Data will be deleted\r\nAnd may restart manually few "
              "times\r\nConfirm to go on ?");
    EXPECT_EQ(road.StepTexts(),
              std::vector<std::string>{"-- Step 00 -- Switch To Llf Mode  ->   Pass"});
    EXPECT_NE(road.Debug().find("MPTestOperationQC1500Nvme::GetFlashIndexList -> [DUT 0] Get "
                                "flash support, OTP update padding\n"),
              std::string::npos);
    std::vector<std::string> requests = {"fa/40", "fa/00 ff501098"};
    Append(requests, SystemBlockReads());
    Append(requests, SystemBlockReads());
    Append(requests, {"fa/00 ac00d550", "fb/00 ac00d550", "fc/50", "fa/41", "fa/01 ac00d560"});
    Append(requests, kWholeSystemChain);
    EXPECT_EQ(road.Requests(), requests);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 1);
    EXPECT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 1);
    EXPECT_EQ(machine.RegistryText(L"OtpUpdatePaddingFlashId"), kPartFlashId);
    EXPECT_EQ(machine.RegistryText(L"SerialNum"), named ? "QC12A0000000001     " : row.kept);
    EXPECT_EQ(machine.RegistryText(L"nandType"), "B47R");
    EXPECT_EQ(machine.RegistryText(L"config"), kLlfConfigName);
    EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
    EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
    EXPECT_EQ(LeWordAt(road.Memory(kModeRegister, 4)) & kLlfModeBits, kLlfModeBits);
    EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), second ? settings : blank);

    // After the power cycle, in LLF mode: the OTP's records read (a blank
    // header, or the two records and the blank header after them), the
    // settings written a byte at a time when they differ, then the LLF part.
    const ToolEnd llf = road.PowerCycleAndLogon();
    ASSERT_EQ(llf.exitCode, 0) << llf.output;
    EXPECT_EQ(road.StepTexts(), kLlfPartWithOtp);
    requests = {"fa/00 ff501098", "fa/00 ff501018", "fa/00 ff501020"};
    if (!named) Append(requests, kFlashIdRead);
    for (int byte = 0; byte < (second ? 17 : 1); ++byte) Append(requests, OtpAccess(false));
    requests.emplace_back("fa/00 ff501018");  // the strap, for the ROM configuration word
    if (!second) {
      // The sixteen bytes and the end header behind them read blank; each
      // byte programmed, then read back.
      for (int byte = 0; byte < 17; ++byte) Append(requests, OtpAccess(false));
      for (int byte = 0; byte < 16; ++byte) {
        Append(requests, OtpAccess(true));
        Append(requests, OtpAccess(false));
      }
    }
    Append(requests, {"pieces 80100000 x1", "pieces ac003520 x8", "pieces ac000000 x4", "fc/47",
                      "fa/41", "blocks acfd4000 x56", "fc/46", "fa/41"});
    EXPECT_EQ(WithBlockRuns(road.Requests()), requests) << road.Debug();
    EXPECT_EQ(WrittenOtpLines(road.Debug()), second ? std::vector<std::string>{} : settingsLines);
    EXPECT_EQ(road.Debug().find("MPTestOperationQC1500Nvme::WriteSettingToOtp -> [DUT 0] OTP "
                                "info ready\n") != std::string::npos,
              second);
    EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), settings);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
    EXPECT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 0);
    for (const wchar_t* cleared : {L"nandType", L"config", L"OtpUpdatePaddingFlashId"}) {
      EXPECT_EQ(machine.RegistryText(cleared), "") << platform::ToUtf8(cleared);
    }
    EXPECT_TRUE(machine.LogonTaskCommands().empty());
    // The LLF ended LLF mode: the drive runs its full firmware again.
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    EXPECT_EQ(LeWordAt(road.Memory(kModeRegister, 4)) & kLlfModeBits, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Serials, Qc1500PaddedPart,
                         ::testing::Values(SerialRow{"Named", std::nullopt, "QC12A0000000001     "},
                                           kEmptySerial, kBlankSerial),
                         RowName());

bool ProgramsTheOtp(const std::vector<std::string>& requests) {
  return std::find(requests.begin(), requests.end(), "fb/00 ff501600") != requests.end();
}

// How the request on the padded part's drive A ends without stopping for a
// power cycle, its flash detection having found the part by its padded ID.
struct EndRow {
  std::string name;
  std::string answer;  // to "Confirm to go on ?"
  // The configuration image cannot be written: a folder holds its name.
  bool configBlocked;
  // The LLF mode switch of the whole-system chain fails (the second vendor
  // control command of the run).
  bool modeSwitchFails;
  std::vector<std::string> steps;
  friend void PrintTo(const EndRow& row, std::ostream* out) { *out << row.name; }
};

class Qc1500PaddedPartEnd : public ::testing::TestWithParam<EndRow> {};

// A QC1500 in its full firmware, its part known only by its padded ID: the
// request ends declined, failed or with a failed flow. Then that drive
// leaves the machine and another QC1500, in its ROM code (whose flash IDs
// the request never reads), takes its place; its flow request is
// confirmed: its OTP stays blank, for the flag of the first drive's request
// went with that request, and nothing kept for the first drive chooses its
// package: in its ROM code it names no flash of its own, so the package
// holds nothing the program can tell is its.
TEST_P(Qc1500PaddedPartEnd, LeavesNoOtpFlagForTheNextDrive) {
  const EndRow& row = GetParam();
  FlowRoad road({WithQc1500Line({.formatted = true, .unnamedPart = true}), PaddedPartPackage()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(TellThePartBySupportList(machine.ProgramFolder(), "C1500R10", "B47R"));
  ASSERT_TRUE(machine.AnswerBoxes({{"", "All Data will be deleted", row.answer}}, "yes"));
  const std::filesystem::path configBin = machine.ProgramFolder() / "config.bin";
  if (row.configBlocked) {
    ASSERT_TRUE(std::filesystem::create_directory(configBin));
  }
  if (row.modeSwitchFails) {
    ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
      m["faults"] = nlohmann::json::array({{{"kind", "nvme_status"},
                                            {"device", kFlowNvme},
                                            {"nvme_opcode", "0xFC"},
                                            {"nth", 2},
                                            {"sct", 0},
                                            {"sc", 2}}});
    }));
  }
  const std::vector<BYTE> blank(128, 0xFF);
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  // The program waits for the user once the request has ended.
  road.Mark();
  const ProgramEnd first =
      RunProgramUntil(machine, DebugGains(machine, "CTestThread::OnLlfUpdate -> The "));
  ASSERT_TRUE(first.reached) << first.output << road.Debug();
  // The log tells a flow that ran and failed from a request that ran none.
  EXPECT_NE(road.Debug().find(row.steps.empty()
                                  ? "CTestThread::OnLlfUpdate -> The request ended with no flow "
                                    "to resume\n"
                                  : "CTestThread::OnLlfUpdate -> The flow ended without a pass\n"),
            std::string::npos)
      << road.Debug();
  EXPECT_NE(road.Debug().find("MPTestOperationQC1500Nvme::GetFlashIndexList -> [DUT 0] Get "
                              "flash support, OTP update padding\n"),
            std::string::npos);
  EXPECT_EQ(road.StepTexts(), row.steps);
  ExpectNoKeptFlag(machine);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), blank);

  if (row.configBlocked) {
    ASSERT_TRUE(std::filesystem::remove(configBin));
  }
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array();
    AnotherQc1500InRomCode()(m);
  }));
  ASSERT_TRUE(machine.AnswerBoxes({{"", "All Data will be deleted", "yes"}}, "yes"));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const ProgramEnd second = road.Start();
  ASSERT_TRUE(second.reached) << second.output << road.Debug();
  EXPECT_NE(road.Debug().find("CTestThread::RecoverLlfInfoFromRegistry -> the values kept are not "
                              "this drive's: QRX QC1200 512GB QC12A0000000001\n"),
            std::string::npos)
      << road.Debug();
  EXPECT_NE(road.Debug().find("Label 1004: \"No firmware version in the package!\""),
            std::string::npos);
  EXPECT_TRUE(road.StepTexts().empty()) << road.Debug();
  EXPECT_FALSE(ProgramsTheOtp(VendorRequests(road.Records(), kOtherQc1500)));
  EXPECT_EQ(DriveOtp(machine.Folder(), kOtherQc1500), blank);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Qc1500PaddedPartEnd,
    ::testing::Values(EndRow{"Declined", "no", false, false, {}},
                      EndRow{"ConfigurationNotWritten", "yes", true, false, {}},
                      EndRow{"FlowFails",
                             "yes",
                             false,
                             true,
                             {"-- Step 00 -- Switch To Llf Mode  ->   Set device to llf mode fail, "
                              "SPI lock ?"}}),
    RowName());

// Another QC1500 that takes the place of the padded part's drive A across
// the power cycle, on A's place on the bus: A's serial number, the stand-in
// B's, its part and the code it runs; the program's note on the flag it was
// kept; whether B takes the settings its own part needs.
struct StandInRow {
  std::string name;
  SerialRow first;
  std::string standInSerial;
  bool otherPart;  // B's part has another flash ID, one the lookup never saw
  bool inLlfMode;  // B waits in LLF mode, as A does; else it runs its ROM code
  std::string note;
  bool getsSettings;
  friend void PrintTo(const StandInRow& row, std::ostream* out) { *out << row.name; }
};

class Qc1500PaddedPartStandIn : public ::testing::TestWithParam<StandInRow> {};

// The flag kept across the power cycle counts only for its own drive: the
// padded part's drive A stops in LLF mode (state 1) with the flag kept; at
// the logon another QC1500 B stands in A's place on the bus. A serial
// number of its own, or none where A had one, names B another drive: the
// flow waits for A, nothing of it reaches B, and B's OTP stays blank.
// Without serial numbers nothing tells the two apart: the flow resumes on
// B and the OTP step reads B's flash ID again. A drive of A's part takes
// the settings that part needs, and passes only once its OTP holds them; a
// drive of another part fails, its OTP blank. A flow that fails stays
// pending, its flag with it, for its own drive.
TEST_P(Qc1500PaddedPartStandIn, KeepsItsOtpFlagForItsOwnDriveOnly) {
  const StandInRow& row = GetParam();
  FlowRoad road({PaddedPartDrive(row.first.serial), PaddedPartPackage()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(TellThePartBySupportList(machine.ProgramFolder(), "C1500R10", "B47R"));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const ProgramEnd start = road.Start();
  ASSERT_TRUE(start.ended) << start.output;
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 1);
  ASSERT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 1);
  EXPECT_EQ(machine.RegistryText(L"SerialNum"), row.first.kept);

  ASSERT_TRUE(machine.Edit([&row](nlohmann::json& m) {
    AnotherQc1500InRomCode()(m);
    nlohmann::json& controller = m["pci"].back();
    controller["bus"] = controller["bus"].get<int>() - 1;
    nlohmann::json& model = controller["model"];
    model["serial"] = row.standInSerial;
    if (row.otherPart) model["nand"]["id"] = {"0x98", "0x3C", "0x98", "0xB3", "0x76", "0x72"};
    if (row.inLlfMode) {
      model["bootsSpiCode"] = true;
      model["formatted"] = true;
    }
  }));
  if (row.inLlfMode) {
    const std::vector<BYTE> mode = DriveMemory(machine.Folder(), kOtherQc1500, kModeRegister, 4);
    ASSERT_EQ(mode.size(), 4u);
    ASSERT_TRUE(SetDriveMemory(machine.Folder(), kOtherQc1500, kModeRegister,
                               LeWordBytes(LeWordAt(mode) | kLlfModeBits)));
  }
  const ToolEnd llf = road.PowerCycleAndLogon();
  // A run that passes ends; one that fails, or waits for its drive, waits
  // for the user.
  if (row.getsSettings) {
    ASSERT_EQ(llf.exitCode, 0) << llf.output << road.Debug();
  } else {
    ASSERT_TRUE(llf.reached) << llf.output << road.Debug();
  }
  EXPECT_NE(road.Debug().find(row.note + "\n"), std::string::npos) << road.Debug();
  const std::vector<std::string> requests = VendorRequests(road.Records(), kOtherQc1500);
  const std::vector<BYTE> otp = DriveOtp(machine.Folder(), kOtherQc1500);
  if (row.getsSettings) {
    EXPECT_EQ(road.StepTexts(), kLlfPartWithOtp) << road.Debug();
    EXPECT_TRUE(ProgramsTheOtp(requests));
    EXPECT_EQ(otp, test_support::SettingsOtp(kFlashType, kBankMapping, kLineRomConfig));
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
    ExpectNoKeptFlag(machine);
  } else {
    // The scan's edition read; where the flow resumes, its mode reads and
    // B's flash ID; nothing for the OTP or the LLF part.
    std::vector<std::string> expected = {"fa/00 ff501098"};
    if (!row.first.serial) {
      EXPECT_TRUE(road.StepTexts().empty()) << road.Debug();
    } else {
      EXPECT_EQ(road.StepTexts(), kOtpSettingUnknown) << road.Debug();
      Append(expected, {"fa/00 ff501018", "fa/00 ff501020"});
      Append(expected, kFlashIdRead);
    }
    EXPECT_EQ(requests, expected);
    EXPECT_EQ(otp, std::vector<BYTE>(128, 0xFF));
    const std::vector<BYTE> mode = DriveMemory(machine.Folder(), kOtherQc1500, kModeRegister, 4);
    ASSERT_EQ(mode.size(), 4u);
    EXPECT_EQ((LeWordAt(mode) & kLlfModeBits) == kLlfModeBits, row.inLlfMode);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 1);
    EXPECT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 1);
  }
}

const std::string kFlagForThePart =
    "MPTestOperationQC1500Nvme::RestoreOtpUpdatePadding -> [DUT 0] OTP update padding 1 kept for "
    "flash id " +
    std::string(kPartFlashId) + ": the drive's decides";

INSTANTIATE_TEST_SUITE_P(
    Drives, Qc1500PaddedPartStandIn,
    ::testing::Values(StandInRow{"AnotherSerialNumber",
                                 {"Named", std::nullopt, "QC12A0000000001     "},
                                 kOtherQc1500Serial,
                                 false,
                                 false,
                                 "Label 1004: \"Unfinished work waits for its device: QRX QC1200 "
                                 "512GB QC12A0000000001\"",
                                 false},
                      StandInRow{"BlankDriveOfThePart", kBlankSerial, "", false, false,
                                 kFlagForThePart, true},
                      // A named, B reporting none: B's part decides.
                      // A named, B of its part reporting none: not A.
                      StandInRow{"BlankDriveOfThePartForANamedOne",
                                 {"Named", std::nullopt, "QC12A0000000001     "},
                                 "",
                                 false,
                                 false,
                                 "Label 1004: \"Unfinished work waits for its device: QRX QC1200 "
                                 "512GB QC12A0000000001\"",
                                 false},
                      StandInRow{"EmptyDriveOfThePartInLlfMode", kEmptySerial,
                                 std::string(20, '\0'), false, true, kFlagForThePart, true},
                      StandInRow{"BlankDriveOfAnotherPart", kBlankSerial, "", true, false,
                                 kFlagForThePart, false},
                      StandInRow{"EmptyDriveOfAnotherPartInLlfMode", kEmptySerial,
                                 std::string(20, '\0'), true, true, kFlagForThePart, false}),
    RowName());

// The QC1700 shares the QC1500's flag. Its full firmware gives no system
// block for the package's configurations to match, so the test leaves what
// the request there leaves for its padded part: LLF mode, state 1, the flag
// bound to the flash ID it was kept for, and the drive's serial number,
// which it has none of. At the logon the OTP step reads its flash ID at the
// QC1700's addresses: the part's drive takes the settings and the flow
// passes; on a flag kept for another part the step fails, the OTP blank. A
// write that fails (the third byte does not take) fails the flow, the flag
// kept; the next run appends the settings behind what the drive took.
struct Qc1700Row {
  std::string name;
  SerialRow serial;
  std::string keptFlashId;
  bool getsSettings;
  bool firstWriteFails = false;
  friend void PrintTo(const Qc1700Row& row, std::ostream* out) { *out << row.name; }
};

class Qc1700PaddedPart : public ::testing::TestWithParam<Qc1700Row> {};

TEST_P(Qc1700PaddedPart, TakesItsOtpSettingsByItsFlashId) {
  const Qc1700Row& row = GetParam();
  FlowRoad road({PaddedPartDrive(row.serial.serial, true), PaddedPartPackage(true)});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const DWORD mode = LeWordAt(road.Memory(kModeRegister, 4));
  ASSERT_TRUE(road.SetMemory(kModeRegister, LeWordBytes(mode | kLlfModeBits)));
  ASSERT_TRUE(LeavePendingWork(machine, 1));
  ASSERT_TRUE(machine.SetRegistryDword(L"OtpUpdatePadding", 1));
  ASSERT_TRUE(machine.SetRegistryText(L"OtpUpdatePaddingFlashId", row.keptFlashId));
  ASSERT_TRUE(machine.SetRegistryText(L"SerialNum", row.serial.kept));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  const std::vector<std::string> requests = {"fa/00 ff501098", "fa/00 ff501018", "fa/00 ff501020",
                                             "fa/00 a103c010", "fb/00 a103c010", "fc/50",
                                             "fa/41",          "fa/01 a103c020"};
  const std::vector<BYTE> settings =
      test_support::SettingsOtp(kFlashType, kBankMapping, kLineRomConfig);
  std::vector<BYTE> otp = settings;
  if (row.firstWriteFails) {
    ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
      m["faults"] = nlohmann::json::array({{{"kind", "stuck_register_bits"},
                                            {"device", kFlowNvme},
                                            {"address", "0xFF501600"},
                                            {"mask", "0x01"}}});
    }));
    const ProgramEnd failed = road.Start();
    ASSERT_TRUE(failed.reached) << failed.output << road.Debug();
    EXPECT_EQ(road.StepTexts(), std::vector<std::string>{"-- Step 00 -- Set Flash Type  -> Fail"})
        << road.Debug();
    const std::vector<std::string> sent = road.Requests();
    ASSERT_GT(sent.size(), requests.size());
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + requests.size()), requests);
    // 0x25 went in as 0x24; its read-back stopped the write.
    otp = {0xF0, 0x02, 0x24};
    otp.resize(128, 0xFF);
    EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), otp);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 1);
    EXPECT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 1);
    EXPECT_EQ(machine.RegistryText(L"OtpUpdatePaddingFlashId"), row.keptFlashId);
    ASSERT_TRUE(machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }));
    // The next run's records go behind the ten bytes of the record begun.
    otp.resize(10);
    otp.insert(otp.end(), settings.begin(), settings.begin() + 16);
    otp.resize(128, 0xFF);
  }

  const ProgramEnd run = road.Start();
  ASSERT_TRUE(row.getsSettings ? run.ended : run.reached) << run.output << road.Debug();
  const std::vector<std::string> sent = road.Requests();
  if (row.getsSettings) {
    EXPECT_EQ(road.StepTexts(), kLlfPartWithOtp) << road.Debug();
    ASSERT_GT(sent.size(), requests.size());
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + requests.size()), requests);
    EXPECT_TRUE(ProgramsTheOtp(sent));
    EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), otp);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
    ExpectNoKeptFlag(machine);
  } else {
    EXPECT_EQ(road.StepTexts(), kOtpSettingUnknown) << road.Debug();
    EXPECT_EQ(sent, requests);
    EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), std::vector<BYTE>(128, 0xFF));
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Drives, Qc1700PaddedPart,
                         ::testing::Values(Qc1700Row{"EmptySerialOfThePart", kEmptySerial,
                                                     kPartFlashId, true},
                                           Qc1700Row{"BlankSerialOfAnotherPart", kBlankSerial,
                                                     "98 3c 98 b3 76 72 00 00", false},
                                           Qc1700Row{"BlankSerialWriteFailsOnce", kBlankSerial,
                                                     kPartFlashId, true, true}),
                         RowName());

// The line keeps the QC1200's update: a drive of either family in its full
// firmware takes the DRAM-less road (64 KiB pieces, one activation), and
// the logon after the power cycle confirms the new version.
struct UpdateRow {
  std::string name;
  bool qc1700;
  // The firmware's folder: the QC1500 reads its NAND from the system block
  // (part R74B, read B47R), the QC1700 keeps the firmware-slot log's code.
  std::string nandFolder;
  friend void PrintTo(const UpdateRow& row, std::ostream* out) { *out << row.name; }
};

class Qc1500LineUpdate : public ::testing::TestWithParam<UpdateRow> {};

TEST_P(Qc1500LineUpdate, TakesTheDramLessRoadAndConfirmsTheNewVersion) {
  const UpdateRow& row = GetParam();
  Road road({.edit = Qc1500LineOnTheRoad(row.qc1700),
             .settings = Lazy(),
             .firmware = {kPackageVersion, "R74B", true, row.nandFolder}});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(road.DriveRevision(), kFactoryRevision);

  road.Mark();
  const ProgramEnd first = RunProgram(machine);
  ASSERT_TRUE(first.ended) << first.output;
  const std::string family = row.qc1700 ? "9" : "6";
  EXPECT_NE(road.Debug().find("CTestThread::InitMpTestOperation -> m_pMpTestOperation = " + family +
                              " \n"),
            std::string::npos)
      << road.Debug();
  const auto commands = road.Nvme();
  const auto downloads = FirmwareDownloads(commands);
  constexpr std::uint64_t kPieceBytes = 0x10000;
  const std::uint64_t image = road.ImageBytes();
  ASSERT_EQ(downloads.size(), (image + kPieceBytes - 1) / kPieceBytes);
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    EXPECT_EQ(downloads[i].offset, i * kPieceBytes) << i;
    EXPECT_EQ(downloads[i].bytes, std::min(kPieceBytes, image - i * kPieceBytes)) << i;
    EXPECT_TRUE(downloads[i].completed) << i;
  }
  const auto commits = FirmwareCommits(commands);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].slot, 1u);
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);

  PowerCycleAndConfirmAtLogon(road);
}

INSTANTIATE_TEST_SUITE_P(Lines, Qc1500LineUpdate,
                         ::testing::Values(UpdateRow{"Qc1500", false, "B47R"},
                                           UpdateRow{"Qc1700", true, "R74B"}),
                         RowName());

}  // namespace
}  // namespace road_test
