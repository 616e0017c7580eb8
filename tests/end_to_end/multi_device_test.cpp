// MULTI_DEVICE: every listed drive is updated in one request, and the
// result (not a pending state) ends the run: the program switches the
// driver back and asks the user to power off; no task is registered. The
// switch back returns the drive to the driver "DriverName" recorded (the
// selection records the drive's own driver unless an earlier run left one):
// devcon runs only when the drive now runs under another driver. A drive
// that fails is the run's result, whichever drive passes after it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "road_fixture.h"

namespace road_test {
namespace {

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
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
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
        MultiRow{"TwoInboxDrives", AddSecondQc1200, {"nvme1", "nvme2"}, "", {}, "stornvme"},
        MultiRow{"OfaDrive", OfaService, {"nvme1"}, "", {}, "nvme"},
        // An earlier run switched the drive from the inbox driver: it goes back.
        MultiRow{"OfaDriveSwitchedBack",
                 OfaService,
                 {"nvme1"},
                 "stornvme",
                 {kStornvmeSwitch},
                 "stornvme"}),
    RowName());

// The texts the status line showed, in order, from the debugger output.
std::vector<std::string> StatusTexts(const std::string& debug) {
  std::vector<std::string> texts;
  const std::string mark = "Label 1004: \"";
  for (std::size_t at = debug.find(mark); at != std::string::npos; at = debug.find(mark, at + 1)) {
    const std::size_t begin = at + mark.size();
    texts.push_back(debug.substr(begin, debug.find("\"\n", begin) - begin));
  }
  return texts;
}

constexpr char kBusy[] = "System busy, please close the running program first";

// Two drives, the first refusing every download: its failure is the run's
// result (the second drive's pass does not hide it), the log names the
// drive, and after the power cycle the refused drive still runs its old
// firmware and the other the new one; nothing waits for the logon.
TEST(MultiDeviceOneRefused, TheFailureStaysTheResultAndOnlyTheOtherDriveIsUpdated) {
  Road road({.edit =
                 [](nlohmann::json& m) {
                   AddSecondQc1200(m);
                   m["faults"] = nlohmann::json::array({{{"kind", "nvme_status"},
                                                         {"device", "nvme1"},
                                                         {"nvme_opcode", "0x11"},
                                                         {"queue", "admin"},
                                                         {"sct", 0},
                                                         {"sc", "0x06"}}});
                 },
             .settings = Lazy({{"MULTI_DEVICE", "1"}})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());

  road.Mark();
  // The last drive's result ends the request: kept behind the failure, or
  // (what must not be) shown as the run's result.
  const std::string kept =
      "CFlashwrightDlg::ShowUpdateResult -> [DUT 1] pass, but a drive "
      "before failed: " +
      std::string(kBusy) + "\n";
  const ProgramEnd run = RunProgramUntil(machine, [&road, &kept] {
    const std::string debug = road.Debug();
    return debug.find(kept) != std::string::npos ||
           debug.find("New firmware is ready") != std::string::npos;
  });
  ASSERT_TRUE(run.reached) << road.Debug();
  const std::string debug = road.Debug();
  const auto texts = StatusTexts(debug);
  ASSERT_FALSE(texts.empty()) << debug;
  EXPECT_EQ(texts.back(), kBusy) << debug;
  EXPECT_EQ(debug.find("New firmware is ready"), std::string::npos) << debug;
  EXPECT_NE(debug.find(kept), std::string::npos) << debug;
  EXPECT_NE(debug.find("CTestThread::OnUpdateFw -> [DUT 0] update fail, serial number: "
                       "QC12A0000000001 (" +
                       std::string(kBusy) + ")\n"),
            std::string::npos)
      << debug;
  EXPECT_TRUE(FirmwareCommits(road.Nvme("nvme1")).empty());
  const auto commits = FirmwareCommits(road.Nvme("nvme2"));
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_TRUE(commits[0].completed);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);

  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  EXPECT_EQ(road.DriveRevision("/dev/nvme1"), kFactoryRevision);
  EXPECT_EQ(road.DriveRevision("/dev/nvme2"), kPackageVersion);
  road.Mark();
  ASSERT_EQ(Logon(machine).exitCode, 0);
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_EQ(road.Debug().find("Fw Update"), std::string::npos) << road.Debug();
}

// Two drives of different capacity: the list is refused with a warning
// before anything is selected, and no drive is updated.
TEST(MultiDeviceDiffering, TheWarningAppearsAndTheListStaysEmpty) {
  constexpr char kDiffer[] = "Do not support differ device update together!";
  Road road({.edit =
                 [](nlohmann::json& m) {
                   AddSecondQc1200(m);
                   nlohmann::json& second = m["pci"].back();
                   second["model"]["capacityBlocks"] = 2000409264;  // 1 TB
                   second["disks"][0]["sectors"] = 2000409264;
                 },
             .settings = Lazy({{"MULTI_DEVICE", "1"}})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());

  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, kDiffer));
  ASSERT_TRUE(run.reached) << road.Debug();
  const auto boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road.Debug();
  EXPECT_EQ(boxes[0].caption, "Warning");
  EXPECT_EQ(boxes[0].text, kDiffer);
  const std::string debug = road.Debug();
  EXPECT_NE(debug.find("CFlashwrightDlg::VerifyDeviceConsistency -> disk[1] capacity differ with "
                       "disk[0]\n"),
            std::string::npos)
      << debug;
  // Nothing was listed, so nothing was selected or updated.
  EXPECT_EQ(debug.find("CFlashwrightDlg::OnUpdateQxDeviceList -> devId"), std::string::npos)
      << debug;
  EXPECT_EQ(debug.find("CTestThread::OnSelectDevice"), std::string::npos) << debug;
  EXPECT_TRUE(FirmwareDownloads(road.Nvme("nvme1")).empty());
  EXPECT_TRUE(FirmwareDownloads(road.Nvme("nvme2")).empty());
}

}  // namespace
}  // namespace road_test
