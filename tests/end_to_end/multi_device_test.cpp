// MULTI_DEVICE: every listed drive is updated in one request, and the
// result (not a pending state) ends the run: the program switches the
// driver back and asks the user to power off; no task is registered. The
// switch back returns the drive to the driver "DriverName" recorded (the
// selection records the drive's own driver unless an earlier run left one):
// devcon runs only when the drive now runs under another driver.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "road_fixture.h"

namespace road_test {
namespace {

// A second QC1200 like the first, on the next bus with disk 2.
void AddSecondDrive(nlohmann::json& machine) {
  for (const nlohmann::json& controller : machine["pci"]) {
    if (controller.value("key", "") != "nvme1") continue;
    nlohmann::json second = controller;
    second["key"] = "nvme2";
    second["bus"] = controller.value("bus", 2) + 1;
    second["model"]["serial"] = "QC12A0000000002";
    second["disks"][0]["number"] = 2;
    second["disks"][0]["serial"] = "QC12_A000_0000_0002.";
    second["disks"][0].erase("partitions");
    second["disks"][0]["partition_style"] = "raw";
    machine["pci"].push_back(second);
    return;
  }
}

// The selected drive under the OFA miniport as the package's nvme.inf
// installs it (service "nvme").
void OfaService(nlohmann::json& machine) {
  for (nlohmann::json& controller : machine["pci"]) {
    if (controller.value("key", "") == "nvme1") controller["service"] = "nvme";
  }
}

struct MultiRow {
  std::string name;
  test_support::MachineEdit edit;
  std::vector<std::string> drives;  // controller keys, in list order
  std::string recordedDriver;       // "DriverName" an earlier run left; empty: none
  std::vector<std::string> devconCommands;
  std::string driverName;  // "DriverName" after the switch back
  friend void PrintTo(const MultiRow& row, std::ostream* out) { *out << row.name; }
};

const std::string kStornvmeSwitch =
    "\"C:\\Program Files\\Flashwright\\Res\\Driver\\devcon_x64.exe\" update "
    "\"c:\\windows\\inf\\stornvme.inf\" PCI\\VEN_1FAB\"&\"DEV_4C22";

class MultiDevice : public ::testing::TestWithParam<MultiRow> {};

TEST_P(MultiDevice, UpdatesEveryDriveAndEndsWithTheResult) {
  const MultiRow& row = GetParam();
  Road road({.edit = row.edit, .settings = Lazy({{"MULTI_DEVICE", "1"}})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  if (!row.recordedDriver.empty()) {
    ASSERT_TRUE(machine.SetRegistryText(L"DriverName", row.recordedDriver));
  }

  road.Mark();
  // The switch back is the run's last act: by devcon, or found needless.
  const std::string last = row.devconCommands.empty() ? "No need to update driver" : "devcon";
  const ProgramEnd run = RunProgramUntil(
      machine, row.devconCommands.empty()
                   ? DebugGains(machine, last)
                   : std::function<bool()>([&road] { return !road.Commands("devcon").empty(); }));
  ASSERT_TRUE(run.reached) << road.Debug();

  const std::uint64_t image = road.ImageBytes();
  for (const std::string& drive : row.drives) {
    const auto commands = road.Nvme(drive);
    const auto downloads = FirmwareDownloads(commands);
    EXPECT_EQ(downloads.size(), (image + 0x1FFFF) / 0x20000) << drive;
    const auto commits = FirmwareCommits(commands);
    ASSERT_EQ(commits.size(), 1u) << drive;
    EXPECT_TRUE(commits[0].completed) << drive;
  }
  // No state to resume and no task: the user powers off when told.
  EXPECT_NE(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_FALSE(Holds(road.Commands("cmd"), TaskCreateCommand()));
  EXPECT_EQ(road.Commands("devcon"), row.devconCommands);
  EXPECT_EQ(machine.RegistryText(L"DriverName"), row.driverName);

  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  for (std::size_t i = 0; i < row.drives.size(); ++i) {
    EXPECT_EQ(road.DriveRevision("/dev/nvme" + std::to_string(i + 1)), kPackageVersion) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MultiDevice,
    ::testing::Values(
        MultiRow{"TwoInboxDrives", AddSecondDrive, {"nvme1", "nvme2"}, "", {}, "stornvme"},
        MultiRow{"OfaDrive", OfaService, {"nvme1"}, "", {}, "nvme"},
        // An earlier run switched the drive from the inbox driver: it goes back.
        MultiRow{"OfaDriveSwitchedBack",
                 OfaService,
                 {"nvme1"},
                 "stornvme",
                 {kStornvmeSwitch},
                 "stornvme"}),
    RowName());

}  // namespace
}  // namespace road_test
