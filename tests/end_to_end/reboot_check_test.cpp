// The check after the restart when the drive does not report the new
// version: each logon counts one more restart in the registry and leaves the
// state and the task for the next, up to REBOOT_RETRY; then the program says
// "Fw Update Fail" and clears them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Messages.h"
#include "Resource.h"
#include "road_fixture.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

// Run 1 of the road in LAZY_MODE up to the power cycle; the drive took the
// image unless `keepOldFirmware`, when it falls back to the firmware it had.
void UpdateAndPowerCycle(Road& road, bool keepOldFirmware) {
  const RoadMachine& machine = road.Machine();
  ASSERT_EQ(road.DriveRevision(), kFactoryRevision);
  ASSERT_TRUE(machine.KeepDriveState("nvme1"));
  const ProgramEnd first = RunProgram(machine);
  ASSERT_TRUE(first.ended) << first.output;
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot) << machine.DebugOutput();
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  if (keepOldFirmware) {
    ASSERT_TRUE(machine.RestoreDriveState("nvme1"));
  }
  ASSERT_EQ(road.DriveRevision(), keepOldFirmware ? kFactoryRevision : kPackageVersion);
}

struct RetryRow {
  std::string name;
  std::vector<Setting> retrySetting;  // none: the default
  long long retries;
  friend void PrintTo(const RetryRow& row, std::ostream* out) { *out << row.name; }
};

class RebootRetry : public ::testing::TestWithParam<RetryRow> {};

TEST_P(RebootRetry, ChecksUpToRebootRetryTimesThenFailsAndClears) {
  const RetryRow& row = GetParam();
  Road road({.settings = Lazy(row.retrySetting)});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  UpdateAndPowerCycle(road, true);

  for (long long check = 0; check < row.retries; ++check) {
    road.Mark();
    const ToolEnd logon = Logon(
        machine, [&machine, check] { return machine.RegistryDword(L"RebootTimes") == check + 1; });
    ASSERT_TRUE(logon.reached) << "check " << check << "\n" << road.Debug();
    // Nothing shown, nothing cleared: the next restart checks again.
    EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
    EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
    EXPECT_TRUE(FirmwareDownloads(road.Nvme()).empty());
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  }

  ExpectLogonEndsTheCheckWithFail(road);
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), "");
  EXPECT_EQ(road.DriveRevision(), kFactoryRevision);
}

INSTANTIATE_TEST_SUITE_P(Rows, RebootRetry,
                         ::testing::Values(RetryRow{"None", {{"REBOOT_RETRY", "0"}}, 0},
                                           RetryRow{"Default", {}, 2},
                                           RetryRow{"One", {{"REBOOT_RETRY", "1"}}, 1}),
                         RowName());

// The logon after the power cycle of run 1: the check ends with a box that
// says it, or counts a restart; the boxes it asked. The program removes its
// task before it shows the box, so the wait is for the box itself. A start
// before the logon may have counted a restart already: this logon's count
// is one more than the logon finds.
std::vector<AskedBox> CheckAtLogon(Road& road) {
  const RoadMachine& machine = road.Machine();
  road.Mark();
  const long long countedBefore = std::max(machine.RegistryDword(L"RebootTimes"), 0LL);
  const ToolEnd logon = Logon(machine, [&road, &machine, countedBefore] {
    return !road.Boxes().empty() || machine.RegistryDword(L"RebootTimes") == countedBefore + 1;
  });
  EXPECT_TRUE(logon.reached) << road.Debug();
  return road.Boxes();
}

const AskedBox kDone{"Flashwright", "Fw Update Done\n", "IDOK"};

// Run 1 of the road: the update sent, the check stored for the power cycle.
void UpdateUpToThePowerCycle(const Road& road) {
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(RunProgram(road.Machine()).ended);
  ASSERT_EQ(road.Machine().RegistryDword(L"DeviceState"), kCheckAfterReboot)
      << road.Machine().DebugOutput();
}

void ExpectBoxes(const std::vector<AskedBox>& boxes, const std::vector<AskedBox>& expected,
                 const std::string& debug) {
  ASSERT_EQ(boxes.size(), expected.size()) << debug;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].caption, expected[i].caption) << i;
    EXPECT_EQ(boxes[i].text, expected[i].text) << i;
    EXPECT_EQ(boxes[i].answer, expected[i].answer) << i;
  }
}

// Two QC1200 drives, the first away until the faults are cleared.
void TwoQc1200TheFirstAway(nlohmann::json& m) {
  AddSecondQc1200(m);
  m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
}

// Run 1 sees only the second of two drives (the first is away) and updates
// it; at logon both are listed, the updated one second: the check reads the
// drive whose serial number the update left, not the list's first.
TEST(CheckAfterReboot, ReadsTheDriveTheUpdateWentTo) {
  Road road({.edit = TwoQc1200TheFirstAway, .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_NO_FATAL_FAILURE(UpdateUpToThePowerCycle(road));
  // The drive's serial number as it reports it, in its 20-character field.
  EXPECT_EQ(machine.RegistryText(L"SerialNum"), std::string(kSecondQc1200Serial) + "     ");
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  ExpectBoxes(CheckAtLogon(road), {kDone}, road.Debug());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(road.DriveRevision("/dev/nvme1"), kFactoryRevision);
  EXPECT_EQ(road.DriveRevision("/dev/nvme2"), kPackageVersion);
}

// The updated drive, listed second, falls back to the firmware it had:
// the check at logon runs on it, finds the old version and, with restarts
// left, waits for the next logon. A later list of this run (the person's
// Rescan) selects as any list does, the first entry: the check has had
// its turn on this run.
TEST(CheckAfterReboot, ARescanAfterTheCheckSelectsAsUsual) {
  Road road({.edit = TwoQc1200TheFirstAway, .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(road.DriveRevision("/dev/nvme2"), kFactoryRevision);
  ASSERT_TRUE(machine.KeepDriveState("nvme2"));
  ASSERT_NO_FATAL_FAILURE(UpdateUpToThePowerCycle(road));
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array();
    m["user_actions"] = nlohmann::json::array(
        {{{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_RESCAN}}});
  }));
  // Without LAZY_MODE: a selection starts no update by itself.
  machine.WriteSettings({});
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  ASSERT_TRUE(machine.RestoreDriveState("nvme2"));
  ASSERT_EQ(road.DriveRevision("/dev/nvme2"), kFactoryRevision);

  road.Mark();
  const std::size_t from = machine.DebugOutput().size();
  const std::string rescan = "UserAction: click button " + std::to_string(IDC_BTN_RESCAN) + "\n";
  const auto selectedAfterRescan = [&machine, from, &rescan] {
    const std::string output = machine.DebugOutput(from);
    const std::size_t clicked = output.find(rescan);
    return clicked != std::string::npos &&
           output.find("Combo 1001: selection ", clicked) != std::string::npos;
  };
  const ToolEnd logon = Logon(machine, Named("a selection after the rescan", selectedAfterRescan));
  ASSERT_TRUE(logon.reached) << logon.output << road.Debug();
  const std::string debug = road.Debug();
  const std::size_t check =
      debug.find(std::string("CTestThread::CheckFwVerAfterUpdate -> ") + kPackageVersion + " VS ");
  const std::size_t clicked = debug.find(rescan);
  ASSERT_NE(check, std::string::npos) << debug;
  ASSERT_NE(clicked, std::string::npos) << debug;
  // The check ran on the updated drive, selected at the start.
  EXPECT_LT(debug.find("Combo 1001: selection 1\n"), check) << debug;
  EXPECT_LT(check, clicked) << debug;
  const std::size_t again = debug.find("Combo 1001: selection ", clicked);
  ASSERT_NE(again, std::string::npos) << debug;
  EXPECT_EQ(debug.substr(again, debug.find('\n', again) - again), "Combo 1001: selection 0")
      << debug;
  // The check counted its restart and waits for the next logon.
  EXPECT_TRUE(road.Boxes().empty()) << debug;
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryDword(L"RebootTimes"), 1) << machine.RegistryText(L"RebootTimes");
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
}

struct GoneRow {
  std::string name;
  std::vector<Setting> retrySetting;
  bool retriesLeft;
  friend void PrintTo(const GoneRow& row, std::ostream* out) { *out << row.name; }
};

class UpdatedDriveGone : public ::testing::TestWithParam<GoneRow> {};

// Run 1 updates the first of two drives; at logon it is gone (as a drive the
// update left unable to start would be) and the other already runs the new
// version. The other drive never stands in for it: the logon goes the road
// of one that finds no drive - a restart counted, the state and the task
// kept for another power cycle - or, past REBOOT_RETRY, "Fw Update Fail".
TEST_P(UpdatedDriveGone, TheOtherDriveNeverStandsInForIt) {
  const GoneRow& row = GetParam();
  Road road({.edit =
                 [](nlohmann::json& m) {
                   AddSecondQc1200(m);
                   m["pci"].back()["model"]["firmwareRevision"] = kPackageVersion;
                 },
             .settings = Lazy(row.retrySetting)});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(road.DriveRevision("/dev/nvme2"), kPackageVersion);
  ASSERT_TRUE(RunProgram(machine).ended);
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot) << machine.DebugOutput();
  ASSERT_EQ(machine.RegistryText(L"SerialNum"), "QC12A0000000001     ");
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  if (!row.retriesLeft) {
    ExpectLogonEndsTheCheckWithFail(road);
    EXPECT_FALSE(Holds(road.Commands("cmd"), TaskCreateCommand())) << road.Debug();
  } else {
    road.Mark();
    const ToolEnd logon = Logon(machine);
    EXPECT_EQ(logon.exitCode, 0) << logon.output;
    // LAZY_MODE powers the PC off unasked.
    EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
    EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
    EXPECT_EQ(machine.RegistryDword(L"RebootTimes"), 1) << machine.RegistryText(L"RebootTimes");
    EXPECT_EQ(machine.RegistryText(L"SerialNum"), "QC12A0000000001     ");
    EXPECT_EQ(machine.RegistryText(L"FwVerFile"), kPackageVersion);
    EXPECT_TRUE(Holds(road.Commands("cmd"), TaskCreateCommand())) << road.Debug();
    EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  }
  const std::string debug = road.Debug();
  EXPECT_EQ(debug.find("Fw Update Done"), std::string::npos) << debug;
  EXPECT_NE(debug.find("no listed drive is QRX QC1200 512GB QC12A0000000001\n"), std::string::npos)
      << debug;
  // The other drive was read, never selected or updated.
  EXPECT_TRUE(FirmwareDownloads(road.Nvme("nvme2")).empty());
  EXPECT_EQ(debug.find("CTestThread::OnSelectDevice"), std::string::npos) << debug;
}

INSTANTIATE_TEST_SUITE_P(Rows, UpdatedDriveGone,
                         ::testing::Values(GoneRow{"RetriesLeft", {}, true},
                                           GoneRow{"NoRetries", {{"REBOOT_RETRY", "0"}}, false}),
                         RowName());

// Drives a factory leaves without a serial number: the field all blanks, or
// all zeros (the program keeps an empty text then).
struct UnnamedRow {
  std::string name;
  std::string serial;       // the updated drive's, in the machine file
  std::string otherSerial;  // the other drive's
  std::string kept;         // "SerialNum" as the update leaves it
  friend void PrintTo(const UnnamedRow& row, std::ostream* out) { *out << row.name; }
};

const std::string kZeros(20, '\0');

const auto kUnnamedRows =
    ::testing::Values(UnnamedRow{"ZerosBesideANamedDrive", kZeros, "QC12A0000000001", ""},
                      UnnamedRow{"BlanksBesideAnUnnamedDrive", "", "", std::string(20, ' ')});

void SetSerial(nlohmann::json& machine, const std::string& key, const std::string& serial) {
  for (nlohmann::json& controller : machine["pci"]) {
    if (controller.value("key", "") == key) controller["model"]["serial"] = serial;
  }
}

class UnnamedUpdatedDrive : public ::testing::TestWithParam<UnnamedRow> {};

// As ReadsTheDriveTheUpdateWentTo with the updated drive (the second)
// reporting no serial number: the check finds it by its place, not as the
// list's first.
TEST_P(UnnamedUpdatedDrive, IsFoundByItsPlace) {
  const UnnamedRow& row = GetParam();
  Road road({.edit =
                 [&row](nlohmann::json& m) {
                   AddSecondQc1200(m);
                   SetSerial(m, "nvme1", row.otherSerial);
                   SetSerial(m, "nvme2", row.serial);
                   m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
                 },
             .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_NO_FATAL_FAILURE(UpdateUpToThePowerCycle(road));
  ASSERT_EQ(machine.RegistryText(L"SerialNum"), row.kept);
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  ExpectBoxes(CheckAtLogon(road), {kDone}, road.Debug());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), "");
  EXPECT_EQ(road.DriveRevision("/dev/nvme1"), kFactoryRevision);
  EXPECT_EQ(road.DriveRevision("/dev/nvme2"), kPackageVersion);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnnamedUpdatedDrive, kUnnamedRows, RowName());

class UnnamedUpdatedDriveGone : public ::testing::TestWithParam<UnnamedRow> {};

// As UpdatedDriveGone with the updated drive (the first) reporting no
// serial number: the other drive, on the new version and now the list's
// first, never stands in for it.
TEST_P(UnnamedUpdatedDriveGone, TheOtherDriveNeverStandsInForIt) {
  const UnnamedRow& row = GetParam();
  Road road({.edit =
                 [&row](nlohmann::json& m) {
                   AddSecondQc1200(m);
                   SetSerial(m, "nvme1", row.serial);
                   SetSerial(m, "nvme2", row.otherSerial);
                   m["pci"].back()["model"]["firmwareRevision"] = kPackageVersion;
                 },
             .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_NO_FATAL_FAILURE(UpdateUpToThePowerCycle(road));
  ASSERT_EQ(machine.RegistryText(L"SerialNum"), row.kept);
  const std::string mark = machine.RegistryText(L"UpdatedDriveMark");
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
  }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  road.Mark();
  const ToolEnd logon = Logon(machine);
  EXPECT_EQ(logon.exitCode, 0) << logon.output;
  EXPECT_TRUE(road.Boxes().empty()) << road.Debug();
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 1u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryDword(L"RebootTimes"), 1) << machine.RegistryText(L"RebootTimes");
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), mark);
  const std::string debug = road.Debug();
  EXPECT_EQ(debug.find("Fw Update Done"), std::string::npos) << debug;
  EXPECT_NE(debug.find("no listed drive is QRX QC1200 512GB (PCI\\VEN_1FAB&DEV_4C22&"),
            std::string::npos)
      << debug;
  EXPECT_TRUE(FirmwareDownloads(road.Nvme("nvme2")).empty());
  EXPECT_EQ(debug.find("CTestThread::OnSelectDevice"), std::string::npos) << debug;
}

INSTANTIATE_TEST_SUITE_P(Rows, UnnamedUpdatedDriveGone, kUnnamedRows, RowName());

struct ChosenOtherRow {
  std::string name;
  std::string otherRevision;  // what the other drive runs
  friend void PrintTo(const ChosenOtherRow& row, std::ostream* out) { *out << row.name; }
};

class CheckWaitsForItsDrive : public ::testing::TestWithParam<ChosenOtherRow> {};

// Run 1 updates the first of two drives; it is gone at the person's next
// start, which asks for the power cycle the check waits for (answered No).
// The person then chooses the other drive, the only one listed, on the new
// version or an older one: nothing is decided on its version, and the
// updated drive's record and task stay. Once the updated drive is back, the
// check at logon ends on it.
TEST_P(CheckWaitsForItsDrive, WhenThePersonChoosesAnotherDrive) {
  const ChosenOtherRow& row = GetParam();
  Road road({.edit =
                 [&row](nlohmann::json& m) {
                   AddSecondQc1200(m);
                   m["pci"].back()["model"]["firmwareRevision"] = row.otherRevision;
                 },
             .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_NO_FATAL_FAILURE(UpdateUpToThePowerCycle(road));
  const std::string mark = machine.RegistryText(L"UpdatedDriveMark");
  ASSERT_EQ(mark.rfind("QRX QC1200 512GB\tQC12A0000000001\t", 0), 0u) << mark;
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
    m["user_actions"] =
        nlohmann::json::array({{{"after_debug_output", "Device power must be cutted"},
                                {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}}});
  }));
  machine.WriteSettings({});
  ASSERT_TRUE(machine.AnswerBoxes({{"", "Device power must be cutted", "no"}}, "yes"));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  road.Mark();
  const ProgramEnd start = RunProgramUntil(
      machine, DebugGains(machine,
                          "CFlashwrightDlg::CheckUpdateAfterReboot -> the work kept is "
                          "QRX QC1200 512GB QC12A0000000001's\n"));
  ASSERT_TRUE(start.reached) << start.output << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_NE(debug.find("UserAction: choose entry 0 of control 1001\n"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("CTestThread::CheckFwVerAfterUpdate"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("Fw Update"), std::string::npos) << debug;
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), mark);
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), kPackageVersion);
  // The start that found no updated drive counted; the other drive's
  // selection counted nothing.
  EXPECT_EQ(machine.RegistryDword(L"RebootTimes"), 1) << machine.RegistryText(L"RebootTimes");
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});

  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array();
    m.erase("user_actions");
  }));
  machine.WriteSettings(Lazy());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  ExpectBoxes(CheckAtLogon(road), {kDone}, road.Debug());
  EXPECT_NE(road.Debug().find("CTestThread::CheckFwVerAfterUpdate -> C1200R20 VS "),
            std::string::npos);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckWaitsForItsDrive,
                         ::testing::Values(ChosenOtherRow{"OnTheNewVersion", kPackageVersion},
                                           ChosenOtherRow{"OnAnOlderVersion", kFactoryRevision}),
                         RowName());

// The other drive's own update, while the first drive's check waits for it:
// the check is set aside for its drive, whole, and the update keeps its own
// values whole (its selection could keep none while the check waited).
// Each check then ends on its own drive: the other drive's at the logon,
// the first drive's at the start that lists it again.
TEST(CheckAfterReboot, AnotherDrivesUpdateSetsTheCheckAsideAndKeepsItsValues) {
  Road road({.edit = [](nlohmann::json& m) { AddSecondQc1200(m); }, .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_NO_FATAL_FAILURE(UpdateUpToThePowerCycle(road));
  const std::string firstMark = machine.RegistryText(L"UpdatedDriveMark");
  ASSERT_EQ(firstMark.rfind("QRX QC1200 512GB\tQC12A0000000001\t", 0), 0u) << firstMark;
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
    m["user_actions"] = nlohmann::json::array(
        {{{"after_debug_output", "Device power must be cutted"},
          {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}},
         {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
  }));
  machine.WriteSettings({});
  ASSERT_TRUE(machine.AnswerBoxes({{"", "Device power must be cutted", "no"}}, "yes"));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  road.Mark();
  const ProgramEnd update = RunProgramUntil(machine, [&machine] {
    return machine.RegistryText(L"UpdatedDriveMark")
                   .rfind("QRX QC1200 512GB\tQC12A0000000002\t", 0) == 0 &&
           machine.RegistryDword(L"DeviceState") == kCheckAfterReboot &&
           !machine.LogonTaskCommands().empty();
  });
  ASSERT_TRUE(update.reached) << update.output << road.Debug();
  EXPECT_EQ(FirmwareCommits(road.Nvme("nvme2")).size(), 1u) << road.Debug();
  // The other drive's values, whole.
  EXPECT_EQ(machine.RegistryText(L"SerialNum"), std::string(kSecondQc1200Serial) + "     ");
  EXPECT_EQ(machine.RegistryText(L"ModeName").rfind("QRX QC1200 512GB", 0), 0u);
  EXPECT_EQ(machine.RegistryText(L"DriverName"), "stornvme");
  EXPECT_EQ(machine.RegistryText(L"FwVerDevice"), kFactoryRevision);
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), kPackageVersion);
  // The first drive's check, set aside whole.
  const std::wstring setAsideKey = L"SOFTWARE\\Flashwright\\SetAside";
  const std::vector<std::wstring> setAside = machine.RegistrySubKeys(setAsideKey);
  ASSERT_EQ(setAside.size(), 1u);
  const std::wstring firstKey = setAsideKey + L"\\" + setAside[0];
  EXPECT_EQ(machine.RegistryDwordAt(firstKey, L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryTextAt(firstKey, L"UpdatedDriveMark"), firstMark);
  EXPECT_EQ(machine.RegistryTextAt(firstKey, L"FwVerFile"), kPackageVersion);
  EXPECT_EQ(machine.RegistryTextAt(firstKey, L"SerialNum"), "QC12A0000000001     ");

  // The first drive back: the logon checks the other drive's update; the
  // person's next start brings the first drive's check back and ends it.
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array();
    m.erase("user_actions");
  }));
  machine.WriteSettings(Lazy());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  ExpectBoxes(CheckAtLogon(road), {kDone}, road.Debug());
  EXPECT_NE(road.Debug().find("Combo 1001: selection 1\n"), std::string::npos) << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  road.Mark();
  const ProgramEnd again = RunProgram(machine);
  ASSERT_TRUE(again.ended) << again.output << road.Debug();
  ExpectBoxes(road.Boxes(), {kDone}, road.Debug());
  EXPECT_NE(road.Debug().find("Combo 1001: selection 0\n"), std::string::npos) << road.Debug();
  EXPECT_TRUE(FirmwareDownloads(road.Nvme("nvme1")).empty());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.RegistrySubKeys(setAsideKey).empty());
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
}

// A version an earlier run stored (the program merely opened with an older
// package) is kept by the selection; the update stores the version it sent.
TEST(CheckAfterReboot, ComparesWithTheVersionThisUpdateSent) {
  Road road({.settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(machine.SetRegistryText(L"FwVerFile", "C1200R05"));
  ASSERT_TRUE(RunProgram(machine).ended);
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot) << machine.DebugOutput();
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), kPackageVersion);
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  ExpectBoxes(CheckAtLogon(road), {kDone}, road.Debug());
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_EQ(machine.RegistryText(L"FwVerFile"), "");
}

// Run 1 updates the one drive of its name on the PC (a second drive of the
// line that reports the same model and serial number is away), so its name
// tells it, at any place. At the next logon the updated drive sits in
// another slot and the other drive is back: two drives of the name, neither
// at the updated drive's place, so neither is taken for it, and that list,
// which shows the name shared, binds the check to the place from then on.
// At the logon after, the updated drive is gone: the other one, now the one
// drive of the name, is never taken for it either, and the program names
// the drive it waits for with its place.
TEST(CheckAfterReboot, ADriveOfItsNameListedLaterNeverStandsInForIt) {
  Road road({.edit =
                 [](nlohmann::json& m) {
                   AddSecondQc1200(m);
                   SetSerial(m, "nvme2", "QC12A0000000001");
                   m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme2"}}});
                 },
             .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_NO_FATAL_FAILURE(UpdateUpToThePowerCycle(road));
  const std::string mark = DriveMarkText(machine.Folder(), "nvme1");
  ASSERT_EQ(machine.RegistryText(L"UpdatedDriveMark"), mark);
  ASSERT_NE(machine.RegistryText(L"UpdatedDriveBoundByPlace"), "1");
  const std::size_t model = mark.find('\t');
  const std::size_t serial = mark.find('\t', model + 1);
  const std::string absent =
      "CFlashwrightDlg::PendingWorkEntry -> no listed drive is " + mark.substr(0, model) + " " +
      mark.substr(model + 1, serial - model - 1) + " (" + mark.substr(serial + 1) + ")\n";

  for (const bool updatedListed : {true, false}) {
    SCOPED_TRACE(updatedListed ? "the updated drive in another slot" : "the updated drive gone");
    ASSERT_TRUE(machine.Edit([updatedListed](nlohmann::json& m) {
      m["faults"] = nlohmann::json::array();
      for (nlohmann::json& controller : m["pci"]) {
        if (controller.value("key", "") == "nvme1") controller["bus"] = 9;
      }
      if (!updatedListed) m["faults"].push_back({{"kind", "drop"}, {"device", "nvme1"}});
    }));
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    const std::map<std::string, std::string> otherState = LastingState(machine, "nvme2");
    road.Mark();
    const ToolEnd logon = Logon(machine);
    EXPECT_EQ(logon.exitCode, 0) << logon.output;
    const std::string debug = road.Debug();
    EXPECT_NE(debug.find(absent), std::string::npos) << debug;
    EXPECT_EQ(debug.find("CTestThread::OnSelectDevice"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("CTestThread::CheckFwVerAfterUpdate"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("Fw Update"), std::string::npos) << debug;
    EXPECT_FALSE(HasWrites(VendorRequests(road.Records(), "nvme2"))) << debug;
    EXPECT_TRUE(FirmwareDownloads(road.Nvme("nvme2")).empty());
    EXPECT_EQ(LastingState(machine, "nvme2"), otherState);
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
    EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), mark);
    EXPECT_EQ(machine.RegistryText(L"UpdatedDriveBoundByPlace"), "1");
    EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  }
}
}  // namespace
}  // namespace road_test
