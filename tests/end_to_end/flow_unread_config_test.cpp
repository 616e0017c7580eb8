// A flow whose configuration file cannot be read, through the real program in
// every family whose flows load one. Resumed: a drive that ran its full
// firmware has its package's configuration named in the registry at the
// stage that stopped for the power cycle; the file is then gone from the
// package when the logon resumes the flow. Fresh: the request names the
// package's one configuration, saved as UTF-16, of which nothing can be
// read. Either way the flow's configuration step fails with the file's
// name before any step reaches the drive: no pass, no OTP written, the
// drive only read, and pending work still pending, as the next run with
// the file back shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "flow_machine_qc1300.h"
#include "flow_machine_qc1400.h"
#include "flow_machine_qc1500.h"
#include "flow_machine_qc1600.h"
#include "flow_machine_qc1800.h"
#include "sata_flow_support.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kFailLabel[] = "Label 1004: \"Device operation fail\"";
constexpr char kLlfFolder[] = "C:\\Program Files\\Flashwright\\Res\\LLF\\";

// A QC1200 SATA drive in EA mode on a port of an AHCI controller: too small
// to report LLF information, so the request takes the package's one
// configuration.
test_support::MachineEdit WithQc1200Sata() {
  return [](json& machine) {
    machine["clock"]["scale"] = 100;
    const MakerSataDrive drive{.family = "QC1200",
                               .product = "QUENRIX QC1200 256GB",
                               .revision = "S1200R10",
                               .serial = "QC12S0000001",
                               .sectors = 0x80000,
                               .norLocked = false,
                               .chips = {{0, 0}, {0, 1}}};
    json controller = sim::template_parts::MakerAhciController("ahci1", 24);
    controller["disks"].push_back(MakerSataPortDisk(1, drive, MakerSataModel(drive)));
    machine["pci"].push_back(controller);
  };
}

LlfPackage Qc1200SataPackage() {
  return {"QC1200.bin", "bank_imem.ram", 0x33FB0, "S1200R10", {"DL_MODE=1"}, true};
}

// The QC1200 NVMe drive running its full firmware: its system block names
// a part below the package's NAND folder, whose configuration holds the
// drive's mapping words.
LlfPackage Qc1200WholeSystemPackage() {
  LlfPackage package = Qc1200NvmePackage(false, {"DL_MODE=1"});
  package.systemBlockNand = "B47R";
  package.fwSection = {
      "0x790_4_FC_DIE_MAPPING_CE0=0xFFFF0200", "0x794_4_FC_DIE_MAPPING_CE1=0xFFFFFFFF",
      "0x798_4_FC_DIE_MAPPING_CE2=0xFFFF0301", "0x79c_4_FC_DIE_MAPPING_CE3=0xFFFFFFFF"};
  return package;
}

struct UnreadRow {
  std::string name;
  FlowSetup setup;
  // Resumed: the state the first stage leaves pending, and the state the
  // stage after it leaves once the file is back (0: the flow ends). 0: a
  // fresh start.
  long long pendingState = 0;
  long long nextState = 0;
  // The QC1500 line's padded part: the package tells it by its support list
  // and the OTP is owed its settings.
  bool paddedPart = false;
  bool otp = false;  // the QC1500 line: the drive's OTP, blank, stays so
  friend void PrintTo(const UnreadRow& row, std::ostream* out) { *out << row.name; }
};

// Every configuration file of the package's LLF folder by that name.
std::vector<std::filesystem::path> ConfigFiles(const RoadMachine& machine) {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path llf = LlfFirmwareFolder(machine.ProgramFolder()).parent_path();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(llf)) {
    if (entry.path().filename() == kLlfConfigName) files.push_back(entry.path());
  }
  return files;
}

// The program's name for `file` of the package's LLF folder.
std::string WindowsPath(const RoadMachine& machine, const std::filesystem::path& file) {
  std::string relative =
      file.lexically_relative(machine.ProgramFolder() / "Res" / "LLF").generic_string();
  std::replace(relative.begin(), relative.end(), '/', '\\');
  return kLlfFolder + relative;
}

bool SaveAsUtf16(const std::filesystem::path& path) {
  const std::vector<BYTE> narrow = FileBytes(path);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
  for (const BYTE byte : narrow) file.put(static_cast<char>(byte)).put('\0');
  return !narrow.empty() && static_cast<bool>(file.flush());
}

// The failure of the flow's configuration step for the file at `path`.
std::vector<std::string> RefusedStep(const std::string& path) {
  return {"-- Step 00 -- Load Configure File  -> Check file(" + path + ") fail"};
}

class UnreadConfiguration : public ::testing::TestWithParam<UnreadRow> {};

TEST_P(UnreadConfiguration, FailsTheConfigurationStepBeforeTheFlowReachesTheDrive) {
  const UnreadRow& row = GetParam();
  FlowRoad road(row.setup);
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  if (row.paddedPart) {
    ASSERT_TRUE(TellThePartBySupportList(machine.ProgramFolder(), "C1500R10", "B47R"));
  }
  const std::vector<std::filesystem::path> files = ConfigFiles(machine);
  ASSERT_FALSE(files.empty());
  std::vector<std::vector<BYTE>> installed;
  installed.reserve(files.size());
  for (const auto& file : files) installed.push_back(FileBytes(file));
  const std::vector<BYTE> blankOtp(128, 0xFF);
  std::string named;
  if (row.pendingState != 0) {
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    const ProgramEnd first = road.Start();
    ASSERT_TRUE(first.ended) << first.output << road.Debug();
    ASSERT_EQ(machine.RegistryDword(L"DeviceState"), row.pendingState);
    ASSERT_EQ(machine.RegistryText(L"config"), kLlfConfigName);
    named = std::string(kLlfFolder) + kLlfVersion + "\\" + machine.RegistryText(L"nandType") +
            "\\" + kLlfConfigName;
    for (const auto& file : files) ASSERT_TRUE(std::filesystem::remove(file)) << file;
    const ToolEnd logon = road.PowerCycleAndLogon();
    ASSERT_TRUE(logon.reached) << logon.output << road.Debug();
  } else {
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(SaveAsUtf16(files[0]));
    named = WindowsPath(machine, files[0]);
    const ProgramEnd run = road.Start();
    ASSERT_FALSE(run.ended) << run.output << road.Debug();
  }
  const std::string debug = road.Debug();
  EXPECT_EQ(road.StepTexts(), RefusedStep(named)) << debug;
  EXPECT_NE(debug.find("MPTestOperation::StartOperationWithoutBridge -> [DUT 0] The flow's "
                       "configuration was not read: " +
                       named + "\n"),
            std::string::npos)
      << debug;
  // The flow ended in its failure: no logon task starts it again, and
  // nothing counts against a wait.
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(machine.RegistryDword(L"ResumeFailTimes"), -1);
  EXPECT_NE(debug.find(kFailLabel), std::string::npos) << debug;
  EXPECT_EQ(debug.find(kFlowPassLabel), std::string::npos) << debug;
  // The drive was only read: the scan's, the selection's and the request's
  // reads, no step's command or write.
  for (const std::string& request : road.Requests()) {
    EXPECT_TRUE(request.starts_with("fa/")) << request;
  }
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.pendingState);
  if (row.otp) {
    EXPECT_EQ(DriveOtp(machine.Folder(), kFlowNvme), blankOtp);
  }
  if (row.paddedPart) {
    EXPECT_EQ(machine.RegistryDword(L"OtpUpdatePadding"), 1);
  }
  if (row.pendingState == 0) return;

  // The work waited: with its file back, the next run resumes the stage and
  // goes on as it would have.
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ofstream file(files[i], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(installed[i].data()),
               static_cast<std::streamsize>(installed[i].size()));
    ASSERT_TRUE(file.flush()) << files[i];
  }
  const ProgramEnd next = road.Start();
  ASSERT_TRUE(next.ended) << next.output << road.Debug();
  EXPECT_EQ(road.StepTexts().front().find("Load Configure File  -> Check file"), std::string::npos)
      << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.nextState);
  if (row.paddedPart) {
    EXPECT_NE(DriveOtp(machine.Folder(), kFlowNvme), blankOtp);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, UnreadConfiguration,
    ::testing::Values(
        // Resumed after the power cycle its first stage stopped for.
        UnreadRow{.name = "Qc1100NvmeResumed",
                  .setup = {WithQc1100Nvme({.formatted = true}), Qc1100NvmePackage({"DL_MODE=1"})},
                  .pendingState = 3,
                  .nextState = 4},
        UnreadRow{.name = "Qc1200NvmeResumed",
                  .setup = {WithQc1200Nvme({.formatted = true}), Qc1200WholeSystemPackage()},
                  .pendingState = 3,
                  .nextState = 4},
        UnreadRow{.name = "Qc1500Resumed",
                  .setup = {PaddedPartDrive(), PaddedPartPackage()},
                  .pendingState = 1,
                  .nextState = 0,
                  .paddedPart = true,
                  .otp = true},
        // Fresh starts, nothing pending.
        UnreadRow{.name = "Qc1100NvmeFresh",
                  .setup = {WithQc1100Nvme({}), Qc1100NvmePackage({"DL_MODE=1"})}},
        UnreadRow{.name = "Qc1100SataFresh",
                  .setup = {WithQc1100Sata({}), Qc1100SataPackage({"DL_MODE=1"}), kFlowAhciDisk}},
        UnreadRow{.name = "Qc1200NvmeFresh",
                  .setup = {WithQc1200Nvme({}), Qc1200NvmePackage(false, {"DL_MODE=1"})}},
        UnreadRow{.name = "Qc1200SataFresh",
                  .setup = {WithQc1200Sata(), Qc1200SataPackage(), kFlowAhciDisk}},
        UnreadRow{
            .name = "Qc1300Fresh",
            .setup = {WithQc1300Sata({}),
                      Qc1300Package({"DL_MODE=1", "LOW_POWER=0x3"}, "0x041D2010"), kFlowAhciDisk}},
        UnreadRow{.name = "Qc1400Fresh",
                  .setup = {WithQc1400Sata({}), Qc1400Package(), kFlowAhciDisk}},
        UnreadRow{.name = "Qc1500Fresh",
                  .setup = {WithQc1500Line({}), Qc1500LinePackage(false, {"DL_MODE=1"})},
                  .otp = true},
        UnreadRow{
            .name = "Qc1700Fresh",
            .setup = {WithQc1500Line({.qc1700 = true}), Qc1500LinePackage(true, {"DL_MODE=1"})},
            .otp = true},
        UnreadRow{.name = "Qc1600Fresh",
                  .setup = {WithQc1600Sata({}), Qc1600Package({"DL_MODE=1", "LOW_POWER=0x3"}),
                            kFlowAhciDisk}},
        UnreadRow{.name = "Qc1800Fresh",
                  .setup = {WithQc1800Sata({}), Qc1800Package({"DL_MODE=1", "LOW_POWER=0x3"}),
                            kFlowAhciDisk}}),
    RowName());

}  // namespace
}  // namespace road_test
