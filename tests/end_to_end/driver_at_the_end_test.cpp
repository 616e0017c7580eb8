// The driver a drive ends on. A flow switches the drive to the maker's OFA
// driver ("nvme") before its first step and records the driver it left in
// "DriverName"; the flow's pass switches the drive back to that one before
// the pass text shows and before the record is emptied. A drive the flow
// found under the OFA driver is never switched, so nothing switches it
// anywhere at the end. The update road switches no driver. What the machine
// shows tells: the service the controller is bound to, certutil's and
// devcon's command lines, and the rebinds in the trace.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

// The flow's QC1200 and the templates' one have the same hardware ID.
constexpr char kHardwareId[] = "PCI\\VEN_1FAB&DEV_4C22";
constexpr char kDrive[] = "nvme1";
constexpr char kDriverFolder[] = "C:\\Program Files\\Flashwright\\Res\\Driver\\";
// devcon's last argument: the hardware ID with its '&' quoted for cmd.
constexpr char kDevconId[] = "PCI\\VEN_1FAB\"&\"DEV_4C22";
constexpr char kInbox[] = "stornvme";
constexpr char kOfa[] = "nvme";

// The drive's controller under the service `service` from the start.
test_support::MachineEdit Under(test_support::MachineEdit drive, const std::string& service) {
  return [drive = std::move(drive), service](nlohmann::json& machine) {
    if (drive) drive(machine);
    for (nlohmann::json& controller : machine["pci"]) {
      if (controller.value("key", "") == kDrive) controller["service"] = service;
    }
  };
}

// The service the machine binds the drive's controller to now.
std::string ControllerService(const RoadMachine& machine) {
  const auto opened = sim::Machine::Open(machine.Folder());
  if (!opened) return "<no machine>";
  for (const auto& controller : opened->GetTopology().controllers) {
    if (controller.key == kDrive) return platform::ToUtf8(controller.service);
  }
  return "<no controller>";
}

// The switch to the OFA driver as the machine started it (the program
// finds certutil in the system folder): the maker's certificates, then
// devcon.
std::vector<std::string> ToOfa() {
  const std::string folder = kDriverFolder;
  const std::string certutil =
      "\"C:\\Windows\\system32\\certutil.exe\" -addstore TrustedPublisher \"" + folder;
  return {certutil + "Quenrix.cer\"", certutil + "Quenrix_old.cer\"",
          "\"" + folder + "devcon_x64.exe\" update \"" + folder +
              "inf\\X64_Sign\\Windows10\\nvme.inf\" " + kDevconId};
}

// The switch back to the inbox driver.
std::string ToInbox() {
  return "\"" + std::string(kDriverFolder) + "devcon_x64.exe\" update " +
         "\"c:\\windows\\inf\\stornvme.inf\" " + kDevconId;
}

// The command lines of the step's certutil and devcon processes, in order.
std::vector<std::string> DriverCommands(const Road& road) {
  std::vector<std::string> commands;
  for (const nlohmann::json& record : road.Records()) {
    const std::string tool = record.value("tool", "");
    if (record.value("type", "") == "process-start" && (tool == "certutil" || tool == "devcon")) {
      commands.push_back(record.value("command_line", ""));
    }
  }
  return commands;
}

// The services the step's rebinds of the drive's controller bound it to.
std::vector<std::string> Rebinds(const Road& road) {
  std::vector<std::string> services;
  for (const nlohmann::json& record : road.Records()) {
    if (record.value("type", "") == "driver-rebind" && record.value("device", "") == kDrive) {
      services.push_back(record.value("service", ""));
    }
  }
  return services;
}

struct StartRow {
  std::string name;
  std::string service;             // the driver the drive starts under
  std::vector<std::string> toOfa;  // what the flow's first stage runs
  std::string recorded;            // "DriverName" while the flow is pending
                                   // ("<absent>": never written)
  std::vector<std::string> back;   // what the flow's pass runs
  std::vector<std::string> rebindsAtPass;
  // Another drive's flow waits (that drive away, its driver recorded): the
  // person chooses this drive, whose flow sets that work aside.
  bool besideAnotherDrivesWork = false;
  // A second drive of the line is listed, and the person chooses it as the
  // flow's last step passes: the driver goes back on the flow's drive.
  bool otherChosenAtThePass = false;
  friend void PrintTo(const StartRow& row, std::ostream* out) { *out << row.name; }
};

std::vector<StartRow> Starts() {
  return {
      {"Inbox", kInbox, ToOfa(), kInbox, {ToInbox()}, {kInbox}},
      {"Ofa", kOfa, {}, "<absent>", {}, {}},
      {"InboxBesideAnotherDrivesWork", kInbox, ToOfa(), kInbox, {ToInbox()}, {kInbox}, true},
      {"InboxOtherChosenAtThePass", kInbox, ToOfa(), kInbox, {ToInbox()}, {kInbox}, false, true}};
}

// The mark and driver of the drive whose work waits in the rows beside it.
constexpr char kAwayMark[] =
    "QRX QC1200 512GB\tQC12Z0000000009\tPCI\\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB&REV_01\\4&1&0&0900";

// That work, as the drive's flow left it when it stopped for its power
// cycle: the state, the mark and the driver it recorded; the person's
// choice of the listed drive.
bool LeaveAwayDrivesWork(const RoadMachine& machine) {
  return machine.SetRegistryDword(L"DeviceState", 3) &&
         machine.SetRegistryText(L"UpdatedDriveMark", kAwayMark) &&
         machine.SetRegistryText(L"DriverName", kOfa) && machine.Edit([](nlohmann::json& m) {
           m["user_actions"] = nlohmann::json::array(
               {{{"after_debug_output", "Unfinished work waits for its device"},
                 {"choose", {{"control", 1001}, {"entry", 0}}}}});
         });
}

class FlowDriver : public ::testing::TestWithParam<StartRow> {};

// The QC1200 normal chain on a drive without DRAM: its first stage in EA
// mode, the SPI stage in ROM code and the LLF stage in SPI code, across two
// power cycles.
TEST_P(FlowDriver, TheDriveEndsUnderTheDriverItStartedUnder) {
  const StartRow& row = GetParam();
  test_support::MachineEdit drives = Under(WithQc1200Nvme({.dramLess = true}), row.service);
  if (row.otherChosenAtThePass) drives = WithSecondDrive(drives, false);
  FlowRoad road({drives, Qc1200NvmePackage(true, {"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(InstallDriverFolder(machine.ProgramFolder(), kHardwareId));
  ASSERT_EQ(ControllerService(machine), row.service);
  if (row.besideAnotherDrivesWork) {
    ASSERT_TRUE(LeaveAwayDrivesWork(machine));
  }

  // The first stage runs under the OFA driver, the driver it left recorded
  // (the window shows first what the other drive's work waits for).
  road.Mark();
  const ProgramEnd first = row.besideAnotherDrivesWork ? RunProgram(machine) : road.Start();
  ASSERT_TRUE(first.ended) << road.Debug();
  if (row.besideAnotherDrivesWork) {
    ASSERT_TRUE(machine.Edit([](nlohmann::json& m) { m.erase("user_actions"); }));
  }
  EXPECT_EQ(DriverCommands(road), row.toOfa) << road.Debug();
  EXPECT_EQ(Rebinds(road), std::vector<std::string>(row.toOfa.empty() ? 0 : 1, kOfa));
  EXPECT_EQ(ControllerService(machine), kOfa);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3) << road.Debug();
  EXPECT_EQ(machine.RegistryText(L"DriverName"), row.recorded);

  // The SPI stage: the drive is under the OFA driver already.
  const ToolEnd second = road.PowerCycleAndLogon();
  ASSERT_EQ(second.exitCode, 0) << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4) << road.Debug();
  EXPECT_TRUE(DriverCommands(road).empty()) << road.Debug();
  EXPECT_EQ(ControllerService(machine), kOfa);
  EXPECT_EQ(machine.RegistryText(L"DriverName"), row.recorded);

  // The LLF stage and the pass: back to the driver the drive started under
  // before the text tells the person to power off, and nothing kept.
  if (row.otherChosenAtThePass) {
    ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
      m["user_actions"] = nlohmann::json::array({{{"after_debug_output", "Do LLF  -> Pass"},
                                                  {"choose", {{"control", 1001}, {"entry", 1}}}}});
    }));
  }
  const ToolEnd third = road.PowerCycleAndLogon();
  ASSERT_EQ(third.exitCode, 0) << road.Debug();
  const std::vector<std::string> steps = road.StepTexts();
  ASSERT_FALSE(steps.empty()) << road.Debug();
  EXPECT_EQ(steps.back(), "-- Step 09 -- Do LLF  -> Pass");
  EXPECT_EQ(DriverCommands(road), row.back) << road.Debug();
  EXPECT_EQ(Rebinds(road), row.rebindsAtPass);
  EXPECT_EQ(ControllerService(machine), row.service);
  const std::string debug = road.Debug();
  // The switch back ran before the pass text showed.
  for (const std::string& command : row.back) {
    const std::size_t ran = debug.find("CGeneral::ExecCmd -> CommandLine: " + command + "\n");
    EXPECT_LT(ran, debug.find(kFlowPassLabel)) << debug;
  }
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(machine.RegistryText(L"DriverName"), "");
  if (row.besideAnotherDrivesWork) {
    // The other drive's work waits set aside, its driver record its own.
    const SetAside aside = SetAsideFor(machine, kAwayMark);
    EXPECT_EQ(aside.state, 3);
    EXPECT_EQ(aside.Text(machine, L"DriverName"), kOfa);
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, FlowDriver, ::testing::ValuesIn(Starts()), RowName());

class UpdateDriver : public ::testing::TestWithParam<StartRow> {};

// The update and its check after the restart switch no driver.
TEST_P(UpdateDriver, TheDriveEndsUnderTheDriverItStartedUnder) {
  const StartRow& row = GetParam();
  Road road({.edit = Under({}, row.service), .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(InstallDriverFolder(machine.ProgramFolder(), kHardwareId));
  ASSERT_EQ(ControllerService(machine), row.service);

  road.Mark();
  const ProgramEnd update = RunProgram(machine);
  ASSERT_TRUE(update.ended) << road.Debug();
  ASSERT_EQ(FirmwareCommits(road.Nvme(kDrive)).size(), 1u) << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_TRUE(DriverCommands(road).empty()) << road.Debug();
  EXPECT_TRUE(Rebinds(road).empty());
  EXPECT_EQ(ControllerService(machine), row.service);

  PowerCycleAndConfirmAtLogon(road);
  EXPECT_TRUE(DriverCommands(road).empty()) << road.Debug();
  EXPECT_TRUE(Rebinds(road).empty());
  EXPECT_EQ(ControllerService(machine), row.service);
}

INSTANTIATE_TEST_SUITE_P(Starts, UpdateDriver, ::testing::ValuesIn(Starts()), RowName());

}  // namespace
}  // namespace road_test
