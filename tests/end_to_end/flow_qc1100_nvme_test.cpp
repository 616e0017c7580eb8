// The QC1100 NVMe flows through the real program, from the flow request the
// unattended run starts by itself with an LLF package: where each stage
// stops for the power cycle it needs, what the registry keeps for the next
// logon, what the drive received and holds, and what the program shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>

#include "flow_fixture.h"
#include "platform/text.h"

namespace road_test {
namespace {

constexpr DWORD kBanka1Address = 0x80100000;
constexpr DWORD kConfigAddress = 0x8021F000;
constexpr DWORD kBankImageAddress = 0x00100000;
constexpr DWORD kNorWindow = 0xBFC40000;
constexpr DWORD kSettingsSector = 0xBFC7FE00;
constexpr DWORD kRomResetWord = 0xA003FFFC;
constexpr DWORD kEaFlashTypeWord = 0xA003FFE0;
constexpr DWORD kConfigImageBytes = 0x1000;
// The configuration's serial number field, and a stretch the download does
// not patch.
constexpr DWORD kSerialAt = 0x40;
constexpr DWORD kUnpatchedFrom = 0x80;
constexpr DWORD kUnpatchedTo = 0xCA0;

constexpr char kConfirmation[] =
    "All Data will be deleted\r\nAnd may restart manually few times\r\nConfirm to go on ?";
constexpr char kPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";

std::vector<BYTE> Word(DWORD value) {
  return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
          static_cast<BYTE>(value >> 24)};
}

std::vector<BYTE> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The LLF phase on a drive in its SPI code, whether the chain starts there
// or resumes there: its steps, and the requests the stage sends.
std::vector<std::string> LlfPhaseSteps() {
  return {
      "-- Step 00 -- Check Flash Type  -> Pass",
      "-- Step 01 -- Download banka1  -> Pass",
      "-- Step 02 -- Load Configure File  -> Pass",
      "-- Step 03 -- Llf Init -> Pass",
      "-- Step 04 -- Do LLF  -> Pass",
  };
}

std::vector<std::string> LlfPhaseRequests() {
  return {
      "fa/00 ff501098",
      "fa/00 ff501018",
      "fa/00 ff501020",
      "fa/00 ff501020",
      "fa/00 a003ffe0",      // flash type from the EA mirror
      "pieces 80100000 x8",  // banka1
      "pieces 8021f000 x8",  // configuration
      "fc/47",
      "fa/41",                  // LLF init and its polls
      "pieces 00100000 x2048",  // bank image
      "fc/46",
      "fa/41"  // LLF all and its polls
  };
}

// The registry and the task between two stages: the state to resume from,
// kept for the logon that the task starts the program at.
void ExpectStoppedForPowerCycle(const FlowRoad& road, long long state) {
  const RoadMachine& machine = road.Machine();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), state);
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(road.Debug().find("Label 1004"), std::string::npos) << road.Debug();
}

// An EA-mode drive on an edition C controller with DL_MODE: its SPI
// unlocked, LLF mode and the ROM-reset word (state 3, power cycle); in its
// ROM code the SPI image and its settings (state 4, power cycle); in the new
// SPI code the LLF (idle), each stage from the state the one before kept.
TEST(Qc1100NvmeFlow, GoesFromEaModeThroughRomResetSpiAndLlfAcrossTwoPowerCycles) {
  FlowRoad road({WithQc1100Nvme({}), Qc1100NvmePackage({"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const LlfImages& images = road.Images();

  // Stage 1: the user's run asks before it destroys data, then resets the
  // drive to its ROM code.
  const ProgramEnd first = road.Start();
  ASSERT_TRUE(first.ended) << first.output;
  const auto boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].text, kConfirmation);
  EXPECT_EQ(boxes[0].answer, "IDYES");
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Download banka1  -> Pass",
                                  "-- Step 01 -- Switch To Llf Mode  ->   Pass",
                                  "-- Step 02 -- Reset Device to ROM Code  -> Pass",
                              }));
  EXPECT_EQ(road.Requests(),
            (std::vector<std::string>{
                "fa/00 ff501098",                                      // the scan's edition
                "fa/00 ff501018", "fa/00 ff501020", "fa/00 a003ffd0",  // strap, mode, SPI tag
                "pieces 80100000 x2",                                  // unlock image
                "fc/04",                                               // LLF mode
                "fa/00 ff501020", "fb/00 a003fffc", "fa/00 a003fffc"   // ROM-reset word
            }));
  ExpectStoppedForPowerCycle(road, 3);
  EXPECT_TRUE(Holds(road.Commands("cmd"), TaskCreateCommand())) << road.Debug();
  EXPECT_EQ(road.Memory(kBanka1Address, static_cast<DWORD>(images.unlock.size())), images.unlock);
  EXPECT_EQ(road.Memory(kRomResetWord, 4), Word(0));

  // Stage 2: the logon resumes from state 3 without a question; the ROM
  // code takes the SPI image and the flash type and mapping words.
  const ToolEnd second = road.PowerCycleAndLogon();
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Download Spi  -> Pass",
                                  "-- Step 01 -- Set Flash Type  -> Pass",
                              }));
  EXPECT_EQ(road.Requests(), (std::vector<std::string>{
                                 "fa/00 ff501098", "fa/00 ff501018", "fa/00 ff501020",
                                 "fc/00 00000000",                        // NOR erase
                                 "pieces bfc40000 x12",                   // SPI image
                                 "fa/01 bfc7fe00", "pieces bfc7fe00 x1",  // flash type
                                 "fa/01 bfc7fe00", "pieces bfc7fe00 x1"   // mapping
                             }));
  ExpectStoppedForPowerCycle(road, 4);
  EXPECT_EQ(road.Memory(kNorWindow, static_cast<DWORD>(images.spi.size())), images.spi);
  const std::vector<BYTE> sector = road.Memory(kSettingsSector, 512);
  ASSERT_EQ(sector.size(), 512u);
  EXPECT_EQ(std::vector<BYTE>(sector.begin() + 0x1E0, sector.begin() + 0x1E4), Word(0x18A25));
  EXPECT_EQ(std::vector<BYTE>(sector.begin() + 0x1EC, sector.begin() + 0x1F0), Word(0xF6543210));

  // Stage 3: the new SPI code formats the NAND; the flow ends idle, the
  // registry and the task cleared, and the pass answered with a power-off.
  const ToolEnd third = road.PowerCycleAndLogon();
  ASSERT_EQ(third.exitCode, 0) << third.output;
  EXPECT_EQ(road.StepTexts(), LlfPhaseSteps());
  EXPECT_EQ(road.Requests(), LlfPhaseRequests());
  ExpectSettledBefore(road.Debug(), kPassLabel);
  const auto last = road.Boxes();
  ASSERT_EQ(last.size(), 1u) << road.Debug();
  EXPECT_EQ(last[0].text,
            "New firmware is ready for device.\r\nPlease power off and restart to take effect.");
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  for (const wchar_t* cleared : {L"RebootTimes", L"nandType", L"config", L"DriverName"}) {
    EXPECT_EQ(machine.RegistryText(cleared), "") << platform::ToUtf8(cleared);
  }
  EXPECT_TRUE(Holds(road.Commands("cmd"), TaskDeleteCommand())) << road.Debug();
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(road.Memory(kBanka1Address, static_cast<DWORD>(images.banka1.size())), images.banka1);
  EXPECT_EQ(road.Memory(kBankImageAddress, static_cast<DWORD>(images.bankImage.size())),
            images.bankImage);
  // The configuration image the request built beside the program, with the
  // drive's serial number patched in. Each stage's request takes the next
  // number of the package's range, and the stored configuration keeps the
  // range going across the power cycles: the third stage's number is the
  // third, and the file names the fourth.
  const std::vector<BYTE> config = FileBytes(machine.ProgramFolder() / "config.bin");
  ASSERT_EQ(config.size(), kConfigImageBytes);
  const std::vector<BYTE> loaded = road.Memory(kConfigAddress, kConfigImageBytes);
  ASSERT_EQ(loaded.size(), kConfigImageBytes);
  EXPECT_EQ(std::string(loaded.begin() + kSerialAt, loaded.begin() + kSerialAt + 24),
            "SN000003" + std::string(16, ' '));
  const std::vector<BYTE> stored =
      FileBytes(LlfFirmwareFolder(machine.ProgramFolder()) / kLlfConfigName);
  EXPECT_NE(std::string(stored.begin(), stored.end()).find("SERIAL_NUM_START=SN000004"),
            std::string::npos);
  EXPECT_TRUE(std::equal(loaded.begin() + kUnpatchedFrom, loaded.begin() + kUnpatchedTo,
                         config.begin() + kUnpatchedFrom));
}

// Without DL_MODE the first run formats the drive in its SPI code at once:
// the LLF phase alone, idle at its end; the serial number handed out is at
// once the stored configuration's past number, though the program ends in
// a power-off and never closes.
TEST(Qc1100NvmeFlow, WithoutDlModeTheFirstRunFormatsTheDriveAndKeepsTheRangeGoing) {
  FlowRoad road({WithQc1100Nvme({}), Qc1100NvmePackage({"DL_MODE=0"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  // The flash type an earlier SPI download left, as the SPI code mirrors it.
  ASSERT_TRUE(road.SetMemory(kEaFlashTypeWord, Word(0x18A25)));
  const ProgramEnd first = road.Start();
  ASSERT_TRUE(first.ended) << first.output;
  EXPECT_EQ(road.StepTexts(), LlfPhaseSteps());
  EXPECT_EQ(road.Requests(), LlfPhaseRequests());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  ExpectSettledBefore(road.Debug(), kPassLabel);
  const std::vector<BYTE> loaded = road.Memory(kConfigAddress, kConfigImageBytes);
  ASSERT_EQ(loaded.size(), kConfigImageBytes);
  EXPECT_EQ(std::string(loaded.begin() + kSerialAt, loaded.begin() + kSerialAt + 24),
            "SN000001" + std::string(16, ' '));
  const std::vector<BYTE> stored =
      FileBytes(LlfFirmwareFolder(machine.ProgramFolder()) / kLlfConfigName);
  const std::string text(stored.begin(), stored.end());
  EXPECT_NE(text.find("SERIAL_NUM_START=SN000002"), std::string::npos) << text;
}

// A range the earlier runs used up (the stored start past its end) has no
// number for the drive: the request stops before the flow and says why; the
// drive gets no configuration, nor any other write.
TEST(Qc1100NvmeFlow, AUsedUpSerialRangeStopsTheRequestBeforeTheDriveIsWritten) {
  FlowRoad road({WithQc1100Nvme({}), Qc1100NvmePackage({"DL_MODE=0"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const std::filesystem::path config = LlfFirmwareFolder(machine.ProgramFolder()) / kLlfConfigName;
  const std::vector<BYTE> installed = FileBytes(config);
  std::string text(installed.begin(), installed.end());
  const std::string start = "SERIAL_NUM_START=SN000001\r\n";
  const std::size_t at = text.find(start);
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, start.size(), "SERIAL_NUM_START=SN000100\r\n");
  std::ofstream(config, std::ios::binary) << text;

  const ProgramEnd run = road.Start();
  ASSERT_TRUE(run.reached) << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_NE(debug.find("Label 1004: \"No more valid serial number in the configuration!\""),
            std::string::npos)
      << debug;
  EXPECT_EQ(debug.find("already up to date"), std::string::npos) << debug;
  EXPECT_TRUE(road.StepTexts().empty());
  // The scan's and the request's reads, nothing written.
  const std::vector<std::string> requests = road.Requests();
  EXPECT_FALSE(requests.empty());
  for (const std::string& request : requests) EXPECT_TRUE(request.starts_with("fa/")) << request;
  EXPECT_FALSE(std::filesystem::exists(machine.ProgramFolder() / "config.bin"));
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  const std::vector<BYTE> stored = FileBytes(config);
  EXPECT_EQ(std::string(stored.begin(), stored.end()), text);
}

// A drive running its full firmware (full size, its LLF information
// reported): the request takes its package folder and configuration by its
// flash type and capacity, keeps the drive's own serial number, and the
// whole-system chain brings the drive back to its ROM code (state 3, power
// cycle).
TEST(Qc1100NvmeFlow, ADriveRunningItsFirmwareGoesThroughTheWholeSystemChainToItsRomCode) {
  FlowRoad road({WithQc1100Nvme({.formatted = true}), Qc1100NvmePackage({"DL_MODE=1"})});
  ASSERT_TRUE(road.Ready());
  const ProgramEnd first = road.Start();
  ASSERT_TRUE(first.ended) << first.output;
  const auto boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].text, kConfirmation);
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Switch To Llf Mode  ->   Pass",
                                  "-- Step 01 -- Load Configure File  -> Pass",
                                  "-- Step 02 -- Llf Init -> Pass",
                                  "-- Step 03 -- Erase nand flash  -> Pass",
                                  "-- Step 04 -- Reset Device to ROM Code  -> Pass",
                              }));
  EXPECT_EQ(road.Requests(),
            (std::vector<std::string>{
                "fa/40",                                              // the scan's LLF information
                "fa/00 ff501098",                                     // the scan's edition
                "fa/00 ff501018", "fa/00 ff501020",                   // strap, mode
                "fc/04",                                              // LLF mode
                "pieces 8021f000 x8",                                 // configuration
                "fc/47", "fa/41",                                     // LLF init and its polls
                "fc/42", "fa/41",                                     // erase and its polls
                "fa/00 ff501020", "fb/00 a003fffc", "fa/00 a003fffc"  // ROM-reset word
            }));
  // The drive is back in its ROM code, far from done: the chain stops for
  // the power cycle as the normal chain's stops do, with no pass text, and
  // what the request kept for the flow stays for the logon that resumes it.
  const RoadMachine& machine = road.Machine();
  ExpectStoppedForPowerCycle(road, 3);
  EXPECT_EQ(machine.RegistryText(L"nandType"), "R74B");
  EXPECT_EQ(machine.RegistryText(L"config"), "config_UNIQUE.ini");
  EXPECT_EQ(machine.RegistryText(L"SerialNum"), "QC11A0000000001     ");
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), "LLFPKG01");
  EXPECT_EQ(road.Memory(kRomResetWord, 4), Word(0));
  const std::vector<BYTE> loaded = road.Memory(kConfigAddress, kConfigImageBytes);
  ASSERT_EQ(loaded.size(), kConfigImageBytes);
  EXPECT_EQ(std::string(loaded.begin() + kSerialAt, loaded.begin() + kSerialAt + 24),
            "QC11A0000000001" + std::string(9, ' '));

  // The logon resumes in the ROM code with the SPI stage; the next formats
  // the NAND and ends the flow. The drive reports no LLF information on the
  // way: what the request kept chooses the same package, and the drive keeps
  // its own serial number.
  const ToolEnd second = road.PowerCycleAndLogon();
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(road.StepTexts(), (std::vector<std::string>{
                                  "-- Step 00 -- Download Spi  -> Pass",
                                  "-- Step 01 -- Set Flash Type  -> Pass",
                              }));
  ExpectStoppedForPowerCycle(road, 4);
  const ToolEnd third = road.PowerCycleAndLogon();
  ASSERT_EQ(third.exitCode, 0) << third.output;
  EXPECT_EQ(road.StepTexts(), LlfPhaseSteps());
  EXPECT_EQ(road.Requests(), LlfPhaseRequests());
  ExpectSettledBefore(road.Debug(), kPassLabel);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  for (const wchar_t* cleared : {L"nandType", L"config", L"SerialNum", L"FwVerFile"}) {
    EXPECT_EQ(machine.RegistryText(cleared), "") << platform::ToUtf8(cleared);
  }
  const std::vector<BYTE> formatted = road.Memory(kConfigAddress, kConfigImageBytes);
  ASSERT_EQ(formatted.size(), kConfigImageBytes);
  EXPECT_EQ(std::string(formatted.begin() + kSerialAt, formatted.begin() + kSerialAt + 24),
            "QC11A0000000001" + std::string(9, ' '));
}

// Windows asking for a restart before a device can be disabled or enabled
// (DI_NEEDREBOOT) fails this class's SPI-code reset and device reset, the
// two steps that disable and enable the drive through its class installer.
// No chain of the class runs either: the normal chain stops for the power
// cycle where the reset to SPI code would be, and the flow request never
// reads the flash IDs of a drive in its ROM code (the one other caller).
// So the requirement leaves the flow as it is.
TEST(Qc1100NvmeFlow, ARebootRequirementOfTheClassInstallerLeavesTheChainAsItIs) {
  FlowRoad road({WithQc1100Nvme({}), Qc1100NvmePackage({"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"].push_back({{"kind", "need_reboot"}, {"device", kFlowNvme}});
  }));
  ASSERT_TRUE(road.Start().ended);
  EXPECT_EQ(road.StepTexts().back(), "-- Step 02 -- Reset Device to ROM Code  -> Pass");
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  std::string logged = road.Debug();
  ASSERT_EQ(road.PowerCycleAndLogon().exitCode, 0);
  EXPECT_EQ(road.StepTexts().back(), "-- Step 01 -- Set Flash Type  -> Pass");
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4);
  logged += road.Debug();
  EXPECT_EQ(logged.find("DisableEnable"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("Need to reboot"), std::string::npos) << logged;
}

// A flow request that ends before the flow, or with a failed step of its
// first stage: what the program shows, and that it keeps no state, no task
// and no power-off for a flow that did not stop for a power cycle.
struct EndRow {
  std::string name;
  Qc1100NvmeDrive drive;
  std::string confirmation;  // the answer to the question before the flow
  nlohmann::json fault;      // a drive fault, or null
  std::string end;           // the debugger line the request ends with
  std::vector<std::string> steps;
  bool writes;  // whether the drive received a write or control request
  friend void PrintTo(const EndRow& row, std::ostream* out) { *out << row.name; }
};

nlohmann::json Refused(const char* opcode) {
  return {{"kind", "nvme_status"},
          {"device", kFlowNvme},
          {"nvme_opcode", opcode},
          {"sct", 0},
          {"sc", 2},
          {"nth", 1}};
}

constexpr char kFailLabel[] = "Label 1004: \"Device operation fail\"";

class FlowRequestEnds : public ::testing::TestWithParam<EndRow> {};

TEST_P(FlowRequestEnds, WithoutStateTaskOrPowerOff) {
  const EndRow& row = GetParam();
  FlowRoad road({WithQc1100Nvme(row.drive), Qc1100NvmePackage({"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(machine.AnswerBoxes({{"", "All Data will be deleted", row.confirmation}}, "yes"));
  if (!row.fault.is_null()) {
    ASSERT_TRUE(machine.Edit([&row](nlohmann::json& m) { m["faults"].push_back(row.fault); }));
  }
  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, row.end));
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_EQ(road.StepTexts(), row.steps);
  bool wrote = false;
  for (const std::string& request : road.Requests()) {
    wrote = wrote || request.rfind("fa/", 0) != 0;
  }
  EXPECT_EQ(wrote, row.writes) << ::testing::PrintToString(road.Requests());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FlowRequestEnds,
    ::testing::Values(
        EndRow{"Declined", {}, "no", nullptr, "-> IDNO", {}, false},
        EndRow{"UnlockImageRefused",
               {},
               "yes",
               Refused("0xFB"),
               kFailLabel,
               {"-- Step 00 -- Download banka1  -> Write block(0x80100000) fail"},
               true},
        EndRow{"LlfModeRefused",
               {},
               "yes",
               Refused("0xFC"),
               kFailLabel,
               {"-- Step 00 -- Download banka1  -> Pass",
                "-- Step 01 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"},
               true}),
    RowName());

// A request that ends before its flow: the program shows why and then only
// waits for the user, so the user's run stops there at once instead of
// waiting for an end that never comes.
struct WaitRow {
  std::string name;
  std::string confirmation;  // the answer to the question before the flow
  bool firmwareRemoved;      // the package lacks the drive's firmware file
  std::string shown;         // the debugger line the program waits after
  friend void PrintTo(const WaitRow& row, std::ostream* out) { *out << row.name; }
};

class FlowRequestWaits : public ::testing::TestWithParam<WaitRow> {};

TEST_P(FlowRequestWaits, TheUsersRunStopsWhereTheProgramWaits) {
  const WaitRow& row = GetParam();
  FlowRoad road({WithQc1100Nvme({}), Qc1100NvmePackage({"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(machine.AnswerBoxes({{"", "All Data will be deleted", row.confirmation}}, "yes"));
  if (row.firmwareRemoved) {
    ASSERT_TRUE(std::filesystem::remove(LlfFirmwareFolder(machine.ProgramFolder()) / "QC1100.bin"));
  }
  const ProgramEnd run = road.Start();
  EXPECT_FALSE(run.ended);
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_NE(road.Debug().find(row.shown), std::string::npos) << road.Debug();
  EXPECT_TRUE(road.StepTexts().empty());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FlowRequestWaits,
    ::testing::Values(WaitRow{"Declined", "no", false, "Confirm to go on ?\" -> IDNO"},
                      WaitRow{"FirmwareMissing", "yes", true,
                              "Label 1004: \"FW on device is already up to date!\""}),
    RowName());

}  // namespace
}  // namespace road_test
