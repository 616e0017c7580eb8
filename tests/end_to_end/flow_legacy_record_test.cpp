// A pending flow kept by an earlier version names no drive: the state
// without the mark beside it, and of the QC1200 flow not even a serial
// number or model. It resumes, as that version did, where exactly one
// listed drive can take it: the one drive, or the one drive of the model it
// kept. Otherwise nothing resumes, and the window names what the record
// holds, never an empty name.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "flow_fixture.h"
#include "platform/text.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kModel[] = "QRX QC1200 512GB";
constexpr char kWaits[] = "Label 1004: \"Unfinished work waits for its device: ";

struct RecordRow {
  std::string name;
  bool secondDrive = false;      // a second drive of the line is listed after the first
  std::string secondModel = {};  // its model, where it is not the first's
  std::string keptModel = {};    // "ModeName" as the record keeps it
  std::string waitsFor = {};     // the text's name when nothing resumes; empty: it resumes
  friend void PrintTo(const RecordRow& row, std::ostream* out) { *out << row.name; }
};

class RecordOfAnEarlierVersion : public ::testing::TestWithParam<RecordRow> {};

TEST_P(RecordOfAnEarlierVersion, ResumesWhereOneDriveCanTakeIt) {
  const RecordRow& row = GetParam();
  test_support::MachineEdit drives = WithQc1200Nvme({.dramLess = true});
  if (row.secondDrive) drives = WithSecondDrive(drives, false);
  FlowRoad road({[drives, &row](json& machine) {
                   drives(machine);
                   if (!row.secondModel.empty()) {
                     machine["pci"].back()["model"]["model"] = row.secondModel;
                   }
                 },
                 Qc1200NvmePackage(true, {"DL_MODE=1"}),
                 kOther,
                 {{"SUPPORT_NOT_WS", "1"}}});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(machine.Edit([](json& m) { PersonChooses(m, 0); }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const ProgramEnd start = RunProgram(machine);
  ASSERT_TRUE(start.ended) << start.output << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 3) << road.Debug();
  ASSERT_TRUE(machine.Edit([](json& m) { m.erase("user_actions"); }));
  // What the earlier version kept: the state and the values, no mark, and
  // of the QC1200 flow no serial number (the model as the row says).
  ASSERT_TRUE(machine.SetRegistryText(L"UpdatedDriveMark", ""));
  ASSERT_TRUE(machine.SetRegistryText(L"SerialNum", ""));
  ASSERT_TRUE(machine.SetRegistryText(L"ModeName", row.keptModel));
  if (!row.waitsFor.empty()) {
    // The configuration the record chose is named too, where it stays.
    ASSERT_TRUE(machine.SetRegistryText(L"config", "config_legacy.ini"));
  }
  // What such a record holds, as the window names it.
  std::string holds = "DeviceState 3";
  for (const wchar_t* name : {L"nandType", L"config", L"FwVerFile", L"FwVerDevice"}) {
    const std::string value = machine.RegistryText(name);
    if (!value.empty()) holds += ", " + platform::ToUtf8(name) + " " + value;
  }
  if (!row.waitsFor.empty()) {
    ASSERT_NE(holds.find(", config config_legacy.ini"), std::string::npos);
  }

  const ToolEnd logon = road.PowerCycleAndLogon();
  const std::string debug = road.Debug();
  if (row.waitsFor.empty()) {
    ASSERT_EQ(logon.exitCode, 0) << logon.output << debug;
    EXPECT_EQ(debug.find(kWaits), std::string::npos) << debug;
    EXPECT_NE(debug.find("Combo 1001: selection 0\n"), std::string::npos) << debug;
    EXPECT_FALSE(road.StepTexts().empty()) << debug;
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4) << debug;
    // Taken up, the work names its drive from now on.
    EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), DriveMarkText(machine.Folder(), kOther));
    return;
  }
  ASSERT_TRUE(logon.reached) << logon.output << debug;
  const std::string waits = row.waitsFor == "<holds>" ? holds : row.waitsFor;
  EXPECT_NE(debug.find(kWaits + waits + "\"\n"), std::string::npos) << debug;
  EXPECT_EQ(debug.find("Combo 1001: selection"), std::string::npos) << debug;
  EXPECT_TRUE(road.StepTexts().empty()) << debug;
  EXPECT_TRUE(OnlyScanRequests(road.Requests())) << debug;
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordOfAnEarlierVersion,
                         ::testing::Values(RecordRow{.name = "OneDrive", .secondDrive = false},
                                           RecordRow{.name = "OneDriveOfTheKeptModel",
                                                     .secondDrive = true,
                                                     .secondModel = "QRX QC1200 1TB",
                                                     .keptModel = kModel},
                                           RecordRow{.name = "TwoDrivesOfTheKeptModel",
                                                     .secondDrive = true,
                                                     .keptModel = kModel,
                                                     .waitsFor = kModel},
                                           RecordRow{.name = "TwoDrivesAndNoModel",
                                                     .secondDrive = true,
                                                     .waitsFor = "<holds>"}),
                         RowName());

}  // namespace
}  // namespace road_test
