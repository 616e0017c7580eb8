// A flow request that could not read the drive (its identify data at the
// scan, or its flash IDs at the request) learnt nothing from it: the window
// names the failure beside the fail icon and never says the drive is up to
// date; nothing is kept for a later run and the drive is not written. The
// same holds for the request's other failures before the flow: each shows
// its own text with the fail icon, as does a request the person starts
// while a rescan has not yet listed the drives again. The person at the
// window reads it and quits the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Messages.h"
#include "Resource.h"
#include "flow_fixture.h"
#include "flow_machine_qc1300.h"
#include "flow_machine_qc1500.h"
#include "flow_machine_qc1600.h"
#include "sata_flow_support.h"
#include "win/window_ui.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kStatusLabel[] = "Label 1004: \"";
constexpr char kFailIcon[] = "Icon 1000: \"fail\"";
constexpr char kDeviceUnread[] = "Read device information fail!";
constexpr char kFlashIdUnread[] = "Get flash id fail";
// The Windows error of a request the disk's driver could not complete.
constexpr int kIoDeviceError = 1117;

// The QC1500's flash-ID read at the request: the response record cleared
// (its 43rd vendor read, then a write), the read-ID command, the first poll
// of its response.
constexpr int kClearRespRead = 43;
constexpr int kFirstPoll = 44;
// On the fast clock, the read of the ID block after that poll found the
// IDs read.
constexpr int kIdBlockRead = 45;
// The SATA drives' second ATA IDENTIFY: the one the scan reads the drive's
// identity from (the first only finds the maker's drives).
constexpr int kSecondIdentify = 2;
// The QC1600's read-ID command of the request's configuration generation;
// on the fast clock, after its one look at the answer and the ID block, the
// mode read and the first settings word of the configuration the request
// takes from the drive's system block.
constexpr int kGenerationReadId = 58;
constexpr int kSettingsWordRead = 62;
constexpr double kFastClock = 1e6;

struct FailureRow {
  std::string name;
  std::function<FlowSetup()> setup;
  // Readies the installed machine; false when it could not.
  std::function<bool(const RoadMachine&)> prepare = {};
  json fault = {};  // the machine's one fault, or null
  std::string shown;
  std::vector<std::string> steps = {};  // the step texts the request shows before
  // The request wrote the configuration image beside the program before it
  // failed (never into the drive).
  bool configImage = false;
  std::string logged = {};  // the program's log line of the failure, when pinned
  // The request sent the drive vendor writes or commands before it failed
  // (its flash-ID read); else it sent the drive reads alone.
  bool writes = false;
  // The person's actions; null: the person quits once the label shows the
  // text.
  json person = {};
  friend void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }
};

// Holds once the status label shows a text other than `shown`: the run
// went another way, and no one is left to quit it.
std::function<bool()> ShowsAnotherText(const RoadMachine& machine, const std::string& shown) {
  const std::size_t from = machine.DebugOutput().size();
  return [&machine, shown, from] {
    const std::string output = machine.DebugOutput(from);
    for (std::size_t at = output.find(kStatusLabel); at != std::string::npos;
         at = output.find(kStatusLabel, at + 1)) {
      if (output.compare(at + sizeof kStatusLabel - 1, shown.size() + 1, shown + "\"") != 0) {
        return true;
      }
    }
    return false;
  };
}

// A vendor request that writes the drive or makes it act: anything but a
// register, block or response read.
bool IsWrite(const std::string& request) { return request.rfind("fa/", 0) != 0; }

class FailedRequest : public ::testing::TestWithParam<FailureRow> {};

TEST_P(FailedRequest, ShowsItsTextWithTheFailIconAndKeepsNothing) {
  const FailureRow& row = GetParam();
  FlowSetup setup = row.setup();
  const test_support::MachineEdit drive = setup.drive;
  setup.drive = [&row, drive](json& machine) {
    drive(machine);
    if (!row.fault.is_null()) machine["faults"] = json::array({row.fault});
    // The person quits once the label shows the text; the window has taken
    // every message the request posted before it by then (they come ahead
    // of the worker's answer to the quit).
    machine["user_actions"] =
        !row.person.is_null()
            ? row.person
            : json::array(
                  {{{"after_debug_output", kStatusLabel + row.shown + "\""}, {"click", IDCANCEL}}});
  };
  FlowRoad road(setup);
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  if (row.prepare) {
    ASSERT_TRUE(row.prepare(machine));
  }
  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, ShowsAnotherText(machine, row.shown));
  const std::string debug = road.Debug();
  ASSERT_TRUE(run.ended) << debug;
  EXPECT_EQ(run.exitCode, 0);
  const std::size_t label = debug.find(kStatusLabel + row.shown + "\"\n");
  ASSERT_NE(label, std::string::npos) << debug;
  EXPECT_NE(debug.find(kFailIcon, label), std::string::npos) << debug;
  EXPECT_EQ(debug.find("up to date"), std::string::npos) << debug;
  if (!row.logged.empty()) {
    EXPECT_NE(debug.find(row.logged + "\n"), std::string::npos) << debug;
  }
  EXPECT_EQ(road.StepTexts(), row.steps);
  const std::vector<std::string> requests = road.Requests();
  EXPECT_EQ(std::any_of(requests.begin(), requests.end(), IsWrite), row.writes)
      << ::testing::PrintToString(requests);
  EXPECT_EQ(std::filesystem::exists(machine.ProgramFolder() / "config.bin"), row.configImage);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  for (const std::string& command : road.Commands()) {
    EXPECT_EQ(command.find("/create"), std::string::npos) << command;
  }
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
}

FlowSetup Qc1100() { return {WithQc1100Nvme({}), Qc1100NvmePackage({"DL_MODE=1"})}; }
FlowSetup Qc1200() { return {WithQc1200Nvme({}), Qc1200NvmePackage(false, {"DL_MODE=1"})}; }
// The person starts the flow by the Update button.
FlowSetup Qc1200Attended() {
  FlowSetup setup = Qc1200();
  setup.settings = {{"SUPPORT_NOT_WS", "1"}};
  return setup;
}
FlowSetup Qc1300() {
  return {WithQc1300Sata({}), Qc1300Package({"DL_MODE=1", "LOW_POWER=0x3"}, "0x041D2010"),
          kFlowAhciDisk};
}
FlowSetup Qc1600() {
  return {WithQc1600Sata({}), Qc1600Package({"DL_MODE=1", "LOW_POWER=0x3"}), kFlowAhciDisk};
}
// A QC1500 running its firmware whose part its system block does not name:
// the request reads its flash IDs to tell the part by the support list.
FlowSetup Qc1500() {
  return {WithQc1500Line({.formatted = true, .unnamedPart = true}), PaddedPartPackage()};
}
// Its NAND answers the read-ID with no part at any position.
FlowSetup Qc1500WithSilentFlash() {
  FlowSetup setup = Qc1500();
  const test_support::MachineEdit drive = setup.drive;
  setup.drive = [drive](json& machine) {
    drive(machine);
    for (json& device : machine["pci"]) {
      if (device.contains("model") && device["model"].contains("nand")) {
        device["model"]["nand"]["id"] = json::array({0, 0, 0, 0, 0, 0, 0, 0});
      }
    }
  };
  return setup;
}
bool TellTheQc1500PartByItsIds(const RoadMachine& machine) {
  return TellThePartBySupportList(machine.ProgramFolder(), "C1500R10", "B47R") &&
         Fwsim("power-cycle", machine).exitCode == 0;
}
// A QC1600 running a whole system, whose package's configuration is the
// template the request generates from the drive's flash.
FlowSetup Qc1600WholeSystem() {
  LlfPackage package = Qc1600Package({"DL_MODE=1", "LOW_POWER=0x3"});
  package.fwSection = TemplateFwSection();
  return {WithQc1600Sata({.wholeSystem = true}), package, kFlowAhciDisk};
}
// The setup on a clock so fast that the drive has read its flash IDs
// before the request's first look at its answer: the requests of the
// request do not follow the host's speed.
template <FlowSetup (*Setup)()>
FlowSetup OnAFastClock() {
  FlowSetup setup = Setup();
  const test_support::MachineEdit drive = setup.drive;
  setup.drive = [drive](json& machine) {
    drive(machine);
    machine["clock"]["scale"] = kFastClock;
  };
  return setup;
}
bool GenerateFromTheTemplate(const RoadMachine& machine) {
  const std::filesystem::path folder = LlfFirmwareFolder(machine.ProgramFolder());
  if (!UseTemplateConfiguration(folder, "config_1600.ini", {"PRODUCT_TYPE=qrx4c95dl"})) {
    return false;
  }
  std::error_code ec;
  std::filesystem::copy(folder, folder.parent_path() / "B47R", ec);
  return !ec;
}
// The package's serial-number range used up by earlier runs.
bool UseUpTheSerialRange(const RoadMachine& machine) {
  const std::filesystem::path config = LlfFirmwareFolder(machine.ProgramFolder()) / kLlfConfigName;
  std::ifstream in(config, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string start = "SERIAL_NUM_START=SN000001\r\n";
  const std::size_t at = text.find(start);
  if (at == std::string::npos) return false;
  text.replace(at, start.size(), "SERIAL_NUM_START=SN000100\r\n");
  std::ofstream out(config, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(out << text);
}

// A command of the drive's refused with status `sc`, the nth of its opcode.
json Refused(const std::string& device, const char* opcode, int nth, const char* sc = "0x06") {
  return {{"kind", "nvme_status"},
          {"device", device},
          {"nvme_opcode", opcode},
          {"nth", nth},
          {"sct", 0},
          {"sc", sc}};
}
// The nth request of the device that carries the NVMe opcode, failed by
// the driver with an I/O device error.
json LostNvme(const char* opcode, int nth) {
  return {{"kind", "fail_nth"},
          {"device", kFlowNvme},
          {"nvme_opcode", opcode},
          {"nth", nth},
          {"error", kIoDeviceError}};
}
// The nth ATA pass-through of the SATA disk, failed the same way.
json LostAta(int nth) {
  return {{"kind", "fail_nth"},
          {"device", kFlowAhciDisk},
          {"scsi_opcode", "0x85"},
          {"nth", nth},
          {"error", kIoDeviceError}};
}

// The log lines of the points that failed.
constexpr char kControllerUnread[] = "QrxSSD::GetControllerInfo -> [DEV 0] NvmeStatus fail";
constexpr char kIdentifyUnread[] = "QrxSSD::GetDiskInfo -> [DEV 0] DeviceIdentify fail";
constexpr char kNamespaceUnread[] = "QrxSSD::GetDiskInfo -> [DEV 0] NvmeStatusLun fail";
constexpr char kReadIdAt[] = "MPTestOperation::PassReadFlashIdCmd -> [DUT 0] ";

INSTANTIATE_TEST_SUITE_P(
    Rows, FailedRequest,
    ::testing::Values(
        FailureRow{.name = "Qc1100IdentifyRefused",
                   .setup = Qc1100,
                   .fault = Refused(kFlowNvme, "0x06", 1),
                   .shown = kDeviceUnread,
                   .logged = kControllerUnread},
        FailureRow{.name = "Qc1200IdentifyLost",
                   .setup = Qc1200,
                   .fault = LostNvme("0x06", 1),
                   .shown = kDeviceUnread,
                   .logged = kControllerUnread},
        // The scan's second Identify, of the namespace.
        FailureRow{.name = "Qc1200NamespaceIdentifyLost",
                   .setup = Qc1200,
                   .fault = LostNvme("0x06", 2),
                   .shown = kDeviceUnread},
        // Neither is taken for a drive in its ROM code: the package is not
        // blamed for the drive, nor is the unread drive's flow started.
        FailureRow{.name = "Qc1500NamespaceIdentifyLost",
                   .setup = Qc1500,
                   .prepare = TellTheQc1500PartByItsIds,
                   .fault = LostNvme("0x06", 2),
                   .shown = kDeviceUnread,
                   .logged = kNamespaceUnread},
        FailureRow{.name = "Qc1500SlotLogLost",
                   .setup = Qc1500,
                   .prepare = TellTheQc1500PartByItsIds,
                   .fault = LostNvme("0x02", 1),
                   .shown = kDeviceUnread,
                   .logged = "QrxSSD::GetDiskInfo -> [DEV 0] NvmeGetLog fail"},
        FailureRow{.name = "Qc1100NamespaceIdentifyLost",
                   .setup = Qc1100,
                   .fault = LostNvme("0x06", 2),
                   .shown = kDeviceUnread,
                   .logged = kNamespaceUnread},
        FailureRow{.name = "Qc1300SecondIdentifyLost",
                   .setup = Qc1300,
                   .fault = LostAta(kSecondIdentify),
                   .shown = kDeviceUnread,
                   .logged = kIdentifyUnread},
        FailureRow{.name = "Qc1600SecondIdentifyLost",
                   .setup = Qc1600,
                   .fault = LostAta(kSecondIdentify),
                   .shown = kDeviceUnread,
                   .logged = kIdentifyUnread},
        FailureRow{.name = "Qc1500ResponseClearLost",
                   .setup = Qc1500,
                   .prepare = TellTheQc1500PartByItsIds,
                   .fault = LostNvme("0xFA", kClearRespRead),
                   .shown = kFlashIdUnread,
                   .logged = std::string(kReadIdAt) + "Clear resp state fail"},
        FailureRow{.name = "Qc1500ResponseClearWriteRefused",
                   .setup = Qc1500,
                   .prepare = TellTheQc1500PartByItsIds,
                   .fault = Refused(kFlowNvme, "0xFB", 1),
                   .shown = kFlashIdUnread,
                   .logged = std::string(kReadIdAt) + "Clear resp state fail",
                   .writes = true},
        FailureRow{.name = "Qc1500ReadIdRefused",
                   .setup = Qc1500,
                   .prepare = TellTheQc1500PartByItsIds,
                   .fault = Refused(kFlowNvme, "0xFC", 1),
                   .shown = kFlashIdUnread,
                   .logged = std::string(kReadIdAt) + "Read flash id command fail",
                   .writes = true},
        FailureRow{.name = "Qc1500ResponsePollRefused",
                   .setup = Qc1500,
                   .prepare = TellTheQc1500PartByItsIds,
                   .fault = Refused(kFlowNvme, "0xFA", kFirstPoll),
                   .shown = kFlashIdUnread,
                   .logged = std::string(kReadIdAt) + "Llf response fail",
                   .writes = true},
        FailureRow{.name = "Qc1500IdBlockLost",
                   .setup = OnAFastClock<Qc1500>,
                   .prepare = TellTheQc1500PartByItsIds,
                   .fault = LostNvme("0xFA", kIdBlockRead),
                   .shown = kFlashIdUnread,
                   .logged = "MPTestOperation::RetriveFlashInfo -> [DUT 0] Read flash info from "
                             "register fail",
                   .writes = true},
        // Read, the IDs name no part: the drive's flash is not told either.
        FailureRow{.name = "Qc1500FlashAnswersNoPart",
                   .setup = Qc1500WithSilentFlash,
                   .prepare = TellTheQc1500PartByItsIds,
                   .shown = "Flash id invalid!",
                   .logged = "MPTestOperation::AutoDetectFlashType -> [DUT 0] CheckAndGetFlashId "
                             "fail",
                   .writes = true},
        // The request's other failures before the flow.
        FailureRow{.name = "ConfigurationNotGenerated",
                   .setup = Qc1600WholeSystem,
                   .prepare = GenerateFromTheTemplate,
                   .fault = LostAta(kGenerationReadId),
                   .shown = "Generate configuration fail!",
                   .steps = {"-- Step 00 -- Generate Config  -> Fail"},
                   .writes = true},
        FailureRow{.name = "ConfigurationNotTakenFromTheSystemBlock",
                   .setup = OnAFastClock<Qc1600WholeSystem>,
                   .prepare = GenerateFromTheTemplate,
                   .fault = LostAta(kSettingsWordRead),
                   .shown = "Generate configuration fail!",
                   .configImage = true,
                   .logged = "MPTestOperationQC1300Sata::GenConfigFromSblk -> [DUT 0] Read "
                             "register(0xa003ffe4) fail",
                   .writes = true},
        // The person asks for a rescan and presses Update while the worker
        // scans: the request finds no drive selected yet. Once the worker
        // has answered it, the person quits.
        FailureRow{.name = "RequestDuringARescan",
                   .setup = Qc1200Attended,
                   .shown = kDeviceUnread,
                   .person = json::array(
                       {{{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_RESCAN}},
                        {{"after_debug_output", "CTestThread::ScanNewNvmeDevice -> GetDiskInfo"},
                         {"click", IDC_BTN_UPDATE}},
                        {{"after_debug_output",
                          "CTestThread::OnLlfUpdate -> The request ended with no flow to resume"},
                         {"click", IDCANCEL}}})},
        FailureRow{.name = "SerialRangeUsedUp",
                   .setup =
                       [] {
                         return FlowSetup{WithQc1100Nvme({}), Qc1100NvmePackage({"DL_MODE=0"})};
                       },
                   .prepare = UseUpTheSerialRange,
                   .shown = "No more valid serial number in the configuration!"}),
    RowName());

}  // namespace
}  // namespace road_test
