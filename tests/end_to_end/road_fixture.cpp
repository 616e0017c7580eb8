/*
 * Drives the update road on a test machine and checks what each step left. Road builds the machine
 * from a template and edit, writes setting.ini, installs a package and marks. Each later Mark
 * restarts the trace tail and notes how long the debugger output is, so Records, Debug, Boxes,
 * Commands and Nvme cover only what came after it. The Expect helpers check a step's boxes,
 * registry values and record order, and the Task helpers build the exact schtasks lines that are
 * searched for.
 */
#include "road_fixture.h"

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>

#include "platform/machine_hooks.h"
#include "platform/text.h"
#include "sim/linux_nodes.h"
#include "sim/linux_nvme_command.h"
#include "sim/machine.h"

namespace road_test {

// trace_ is declared after machine_, so the machine exists when its trace file is named here.
Road::Road(const RoadSetup& setup)
    : machine_(setup.machineTemplate, setup.edit), trace_(machine_.TraceFile()) {
  // An unready machine gets no settings or package, and packageReady_ stays false, so Ready()
  // reports false.
  if (!machine_.Ready()) return;
  machine_.WriteSettings(setup.settings);
  if (setup.package) {
    // A custom package leaves imageBytes_ at 0, so ImageBytes() reports 0 for it.
    packageReady_ = setup.package(machine_.ProgramFolder());
  } else {
    imageBytes_ = InstallPackage(machine_.ProgramFolder(), setup.firmware);
    packageReady_ = imageBytes_ != 0;
  }
  // Marks here so the first step's records and output leave out the setup.
  Mark();
}

void Road::Mark() {
  trace_.Restart();
  // Debug() returns the output from this offset on: if 1200 characters were written before the
  // mark, no later Debug() holds them.
  debugAt_ = machine_.DebugOutput().size();
}

const std::vector<nlohmann::json>& Road::Records() const { return trace_.Records(); }

std::string Road::Debug() const { return machine_.DebugOutput(debugAt_); }

std::string Road::DriveRevision(const std::string& node) const {
  // This process's own machine first: opening another must not become it.
  platform::EnsureMachineLoaded();
  std::string error;
  const auto machine = sim::Machine::Open(machine_.Folder(), &error);
  // Failures come back as text in angle brackets, so a comparison with an expected revision fails
  // and shows the reason.
  if (!machine) return "<" + error + ">";
  const std::vector<sim::LinuxNode> nodes = sim::LinuxDeviceNodes(*machine);
  const sim::LinuxNode* found = sim::FindLinuxNode(nodes, node);
  if (found == nullptr) return "<no node " + node + ">";
  // Identify Controller (CNS 1), as nvme-cli's id-ctrl sends it on the node.
  sim::nvme::NvmeCommand identify;
  identify.opcode = 0x06;
  identify.cdw10 = 1;
  std::array<BYTE, 4096> data{};
  const sim::LinuxNvmeRun run = sim::RunLinuxNvmeCommand(*machine, *found, NVME_IOCTL_ADMIN64_CMD,
                                                         sim::nvme::Queue::Admin, identify, data);
  if (!run.completion) return "<request failed, error " + std::to_string(run.error) + ">";
  if (!run.completion->Ok()) return "<status " + std::to_string(run.completion->status) + ">";
  // FR: bytes 64-71, ASCII padded with spaces.
  std::string revision(reinterpret_cast<const char*>(data.data() + 64), 8);
  // Trailing spaces go, so "ABC     " becomes "ABC"; with all spaces find_last_not_of gives npos,
  // npos + 1 wraps to 0, and the string ends empty.
  revision.erase(revision.find_last_not_of(' ') + 1);
  return revision;
}

void AddSecondQc1200(nlohmann::json& machine) {
  // Only the first controller keyed nvme1 is copied; with none, the machine is left unchanged.
  for (const nlohmann::json& controller : machine["pci"]) {
    if (controller.value("key", "") != "nvme1") continue;
    nlohmann::json second = controller;
    second["key"] = "nvme2";
    // A controller without a bus field puts its copy on bus 3, the default 2 plus one.
    second["bus"] = controller.value("bus", 2) + 1;
    second["model"]["serial"] = kSecondQc1200Serial;
    second["disks"][0]["number"] = 2;
    second["disks"][0]["serial"] = "QC12_A000_0000_0002.";
    second["disks"][0].erase("partitions");
    second["disks"][0]["partition_style"] = "raw";
    machine["pci"].push_back(second);
    return;
  }
}

void ExpectLogonEndsTheCheckWithFail(Road& road) {
  const RoadMachine& machine = road.Machine();
  // Marking before the logon makes Boxes and Records cover only this logon.
  road.Mark();
  const ToolEnd logon = Logon(machine, DebugGains(machine, "\"Fw Update Fail\n\""));
  ASSERT_TRUE(logon.reached) << road.Debug();
  const auto boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].caption, "Flashwright");
  EXPECT_EQ(boxes[0].text, "Fw Update Fail\n");
  ExpectSettledBefore(road.Debug(), "\"Fw Update Fail\n\"");
  ExpectTaskGoneBeforeTheState(road.Records());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(machine.RegistryText(L"RebootTimes"), "");
}

void PowerCycleAndConfirmAtLogon(Road& road) {
  const RoadMachine& machine = road.Machine();
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  // The mark follows the power cycle, so the checks below, among them that no firmware was
  // downloaded, see only the logon.
  road.Mark();
  const ToolEnd logon =
      Logon(machine, {}, {.awaited = "the logon's program to confirm the new version and end"});
  ASSERT_EQ(logon.exitCode, 0) << logon.output;
  const auto boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].caption, "Flashwright");
  EXPECT_EQ(boxes[0].text, "Fw Update Done\n");
  ExpectSettledBefore(road.Debug(), "\"Fw Update Done\n\"");
  ExpectTaskGoneBeforeTheState(road.Records());
  EXPECT_TRUE(FirmwareDownloads(road.Nvme()).empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  for (const wchar_t* cleared : {L"RebootTimes", L"FwVerFile", L"PackagePath", L"DriverName"}) {
    EXPECT_EQ(machine.RegistryText(cleared), "") << platform::ToUtf8(cleared);
  }
  EXPECT_TRUE(Holds(road.Commands("cmd"), TaskDeleteCommand())) << road.Debug();
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(road.DriveRevision(), kPackageVersion);
}

void ExpectSettledBefore(const std::string& debug, const std::string& told) {
  const std::size_t shown = debug.find(told);
  ASSERT_NE(shown, std::string::npos) << told << "\n" << debug;
  // rfind from shown finds the cleared line only if it starts at or before the told text.
  EXPECT_NE(debug.rfind("-> Clear regedit info done!", shown), std::string::npos)
      << "not cleared before " << told << "\n"
      << debug;
  // find from shown looks for a task removal at or after the told text.
  EXPECT_EQ(debug.find(TaskDeletedOutput(), shown), std::string::npos)
      << "the task removed after " << told << "\n"
      << debug;
}

void ExpectTaskGoneBeforeTheState(const std::vector<nlohmann::json>& records) {
  // records.size() stands for not found; only the first deletion and the first DeviceState set are
  // kept, so a deletion at 4 and a set at 7 pass, a set at 2 fails.
  std::size_t deleted = records.size();
  std::size_t stateWritten = records.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const nlohmann::json& record = records[i];
    const std::string type = record.value("type", "");
    if (type == "process-start" && deleted == records.size() &&
        record.value("command_line", "") == TaskDeleteCommand()) {
      deleted = i;
    }
    if (type == "registry" && stateWritten == records.size() && record.value("op", "") == "set" &&
        record.value("value", "") == "DeviceState") {
      stateWritten = i;
    }
  }
  ASSERT_LT(deleted, records.size()) << "no task deleted";
  ASSERT_LT(stateWritten, records.size()) << "no state written";
  EXPECT_LT(deleted, stateWritten) << "the state cleared before the task went";
}

std::vector<Setting> Lazy(std::vector<Setting> more) {
  // The base keys come first and more is appended as given, so a key repeated in more appears
  // twice.
  std::vector<Setting> settings = {{"LAZY_MODE", "1"}, {"AUTO_CLOSE_WAIT", "1"}};
  settings.insert(settings.end(), more.begin(), more.end());
  return settings;
}

std::string TaskCreateCommand(const std::string& program) {
  // The name and program are quoted here but not in the query and delete lines; the trace's
  // command lines are compared with these texts whole.
  return std::string("cmd.exe /c schtasks /create /tn \"") + kTaskName + "\" /tr \"" + program +
         "\" /sc onlogon /rl highest /f";
}

std::string TaskQueryCommand() {
  return std::string("cmd.exe /c schtasks /query /tn ") + kTaskName;
}

std::string TaskDeleteCommand() {
  return std::string("cmd.exe /c schtasks /delete /tn ") + kTaskName + " /f";
}

std::string TaskDeletedOutput() {
  return std::string("SUCCESS: The scheduled task \"") + kTaskName + "\" was successfully deleted.";
}

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace road_test
