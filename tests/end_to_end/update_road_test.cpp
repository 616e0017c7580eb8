// The update road as the unattended user runs it (LAZY_MODE): the program
// finds the drive, updates it by itself, keeps the state for the check
// after the restart, registers its task and powers the machine off; the
// machine's power cycle and the logon start it again, and it confirms the
// new version. One row per variant of the road.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "road_fixture.h"

namespace road_test {
namespace {

constexpr unsigned kVendorSubCleanSmart = 0xB1;
constexpr unsigned kVendorSubSecureErase = 0x14;

struct RoadRow {
  std::string name;
  RoadSetup setup;
  std::uint64_t pieceBytes;
  // Vendor sub-commands the drive receives before the download, and how often.
  std::vector<std::pair<unsigned, std::size_t>> vendorSubs;
  friend void PrintTo(const RoadRow& row, std::ostream* out) { *out << row.name; }
};

test_support::MachineEdit DramLessDrive() {
  return [](nlohmann::json& machine) {
    for (nlohmann::json& controller : machine["pci"]) {
      if (controller.value("key", "") == "nvme1") controller["model"]["dramLess"] = true;
    }
  };
}

std::vector<RoadRow> Rows() {
  constexpr std::uint64_t k128KiB = 0x20000;
  constexpr std::uint64_t k64KiB = 0x10000;
  return {
      {"Dram",
       {.settings = Lazy()},
       k128KiB,
       {{kVendorSubCleanSmart, 0}, {kVendorSubSecureErase, 0}}},
      {"DramLess",
       {.edit = DramLessDrive(), .settings = Lazy(), .firmware = {kPackageVersion, "R74B", true}},
       k64KiB,
       {}},
      {"SilenceMode", {.settings = Lazy({{"SILENCE_MODE", "1"}})}, k128KiB, {}},
      {"CleanSmart",
       {.settings = Lazy({{"CLEAN_SMART", "1"}})},
       k128KiB,
       {{kVendorSubCleanSmart, 1}, {kVendorSubSecureErase, 0}}},
      {"SecureErase",
       {.settings = Lazy({{"SECURITY_ERASE", "1"}})},
       k128KiB,
       {{kVendorSubCleanSmart, 0}, {kVendorSubSecureErase, 1}}},
  };
}

class UpdateRoad : public ::testing::TestWithParam<RoadRow> {};

TEST_P(UpdateRoad, UpdatesPowersOffAndConfirmsTheNewVersionAtLogon) {
  const RoadRow& row = GetParam();
  Road road(row.setup);
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(road.DriveRevision(), kFactoryRevision);

  // Run 1: the update, the state for the check after the restart, the task
  // and the power-off, without a question.
  road.Mark();
  const ProgramEnd first = RunProgram(machine);
  ASSERT_TRUE(first.ended) << first.output;
  const auto commands = road.Nvme();
  const auto downloads = FirmwareDownloads(commands);
  const std::uint64_t image = road.ImageBytes();
  ASSERT_EQ(downloads.size(), (image + row.pieceBytes - 1) / row.pieceBytes);
  for (std::size_t i = 0; i < downloads.size(); ++i) {
    EXPECT_EQ(downloads[i].offset, i * row.pieceBytes) << i;
    EXPECT_EQ(downloads[i].bytes, std::min(row.pieceBytes, image - i * row.pieceBytes)) << i;
    EXPECT_TRUE(downloads[i].completed) << i;
  }
  const auto commits = FirmwareCommits(commands);
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].slot, 1u);
  EXPECT_TRUE(commits[0].completed);
  for (const auto& [sub, count] : row.vendorSubs) {
    EXPECT_EQ(CountVendorSub(commands, sub), count) << "vendor sub-command " << sub;
  }
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), kPackageVersion);
  EXPECT_TRUE(Holds(road.Commands("cmd"), TaskCreateCommand())) << road.Debug();
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});

  PowerCycleAndConfirmAtLogon(road);
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdateRoad, ::testing::ValuesIn(Rows()), RowName());

// After the confirmed update the package maps the drive's firmware to no
// folder: a second run says the drive is up to date and sends it nothing.
TEST(UpdateRoadAgain, ASecondRunFindsTheDriveUpToDateAndSendsNothing) {
  Road road({.settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(RunProgram(machine).ended);
  PowerCycleAndConfirmAtLogon(road);

  road.Mark();
  constexpr char kUpToDate[] = "Label 1004: \"FW on device is already up to date!\"";
  const ProgramEnd second = RunProgramUntil(machine, DebugGains(machine, kUpToDate));
  ASSERT_TRUE(second.reached) << road.Debug();
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  const auto commands = road.Nvme();
  EXPECT_TRUE(FirmwareDownloads(commands).empty());
  EXPECT_TRUE(FirmwareCommits(commands).empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(road.DriveRevision(), kPackageVersion);
}

// Outside LAZY_MODE the check at logon confirms alike, and the program
// closes once the person has read the result.
TEST(UpdateRoadAgain, OutsideLazyModeTheCheckClosesTheProgramAfterTheResult) {
  Road road({.settings = Lazy()});
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(RunProgram(road.Machine()).ended);
  road.Machine().WriteSettings({{"LAZY_MODE", "0"}});
  PowerCycleAndConfirmAtLogon(road);
  EXPECT_EQ(road.DriveRevision(), kPackageVersion);
}

// Without the reboot prompt the update shows its pass in the window and
// stores nothing for a restart: the pass icon beside the pass text.
TEST(UpdateRoadWithoutPrompt, ShowsThePassInTheWindow) {
  Road road({.settings = Lazy({{"PROMPTE_REBOOT", "0"}})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  road.Mark();
  constexpr char kPassLabel[] =
      "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
      "effect.\"";
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, kPassLabel));
  ASSERT_TRUE(run.reached) << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_EQ(debug.rfind("Icon 1000: "), debug.rfind("Icon 1000: \"pass\"")) << debug;
  EXPECT_NE(debug.rfind("Icon 1000: \"pass\""), std::string::npos) << debug;
  EXPECT_EQ(FirmwareCommits(road.Nvme()).size(), 1u);
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
}

}  // namespace
}  // namespace road_test
