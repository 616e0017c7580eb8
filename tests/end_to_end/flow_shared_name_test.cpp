// Two of the line's drives that report one model and serial number, as a
// configuration that gives every drive one serial number leaves them. The
// person chooses the second drive; its flow keeps its work bound to its
// place from the moment it is kept, since the name was not its own then.
// With the chosen drive absent at the next logons, the other drive - now the
// one drive of that name listed - is never taken for it: nothing resumes, no
// request of the flow reaches it and nothing of it changes, and the window
// names the drive the work waits for with its place. Back at its place, the
// chosen drive resumes its work and ends it.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

struct SharedNameRow {
  std::string name;
  test_support::MachineEdit first;  // the line's drive "nvme1"
  bool secondFormatted;
  LlfPackage package;
  std::vector<long long> states;  // the states the person's run and each logon leave, until 0
  DWORD bankImageAt;
  // The other drive is on the PC only once the chosen one left: the work
  // knows its name is shared from the configuration alone.
  bool otherArrivesLater = false;
  friend void PrintTo(const SharedNameRow& row, std::ostream* out) { *out << row.name; }
};

// The model, serial number and place of a drive's mark text.
struct MarkFields {
  std::string model;
  std::string serial;
  std::string place;
};
MarkFields FieldsOf(const std::string& mark) {
  const std::size_t first = mark.find('\t');
  const std::size_t second = mark.find('\t', first + 1);
  return {mark.substr(0, first), mark.substr(first + 1, second - first - 1),
          mark.substr(second + 1)};
}

class SharedNameChosenAbsent : public ::testing::TestWithParam<SharedNameRow> {};

TEST_P(SharedNameChosenAbsent, TheOtherDriveIsNeverTakenForIt) {
  const SharedNameRow& row = GetParam();
  const test_support::MachineEdit drives =
      WithSecondDrive(row.first, row.secondFormatted, /*oneSerial=*/true);
  const bool later = row.otherArrivesLater;
  FlowRoad road({[drives, later](json& machine) {
                   drives(machine);
                   PersonChooses(machine, later ? 0 : 1);
                 },
                 row.package,
                 kSecond,
                 {{"SUPPORT_NOT_WS", "1"}}});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  json other;
  if (later) {
    ASSERT_TRUE(machine.Edit([&other](json& m) { other = TakeOffThePc(m, kOther); }));
  }
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  road.Mark();
  const ProgramEnd start = RunProgram(machine);
  ASSERT_TRUE(start.ended) << start.output << road.Debug();
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), row.states[0]) << road.Debug();
  const std::string chosenMark = DriveMarkText(machine.Folder(), kSecond);
  ASSERT_EQ(machine.RegistryText(L"UpdatedDriveMark"), chosenMark);
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveBoundByPlace"), "1");

  // The chosen drive leaves; the other one is listed alone (arriving now,
  // where it was not there before).
  json chosen;
  ASSERT_TRUE(machine.Edit([&](json& m) {
    m.erase("user_actions");
    chosen = TakeOffThePc(m, kSecond);
    if (later) m["pci"].push_back(other);
  }));
  if (later) {
    // A drive that first comes now: its lasting state as the machine makes it.
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  }
  const std::map<std::string, std::string> otherState = LastingState(machine, kOther);
  const MarkFields fields = FieldsOf(chosenMark);
  const std::string waits = "Label 1004: \"Unfinished work waits for its device: " + fields.model +
                            " " + fields.serial + " (" + fields.place + ")\"";
  for (int logon = 0; logon < 2; ++logon) {
    SCOPED_TRACE("logon " + std::to_string(logon));
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    road.Mark();
    const ToolEnd absent = Logon(machine, DebugGains(machine, waits));
    ASSERT_TRUE(absent.reached) << absent.output << road.Debug();
    const std::string debug = road.Debug();
    EXPECT_EQ(debug.find("Combo 1001: selection"), std::string::npos) << debug;
    EXPECT_TRUE(road.StepTexts().empty()) << debug;
    EXPECT_TRUE(OnlyScanRequests(VendorRequests(road.Records(), kOther))) << debug;
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.states[0]);
    EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), chosenMark);
    EXPECT_EQ(LastingState(machine, kOther), otherState);
  }

  // Back at its place, the chosen drive takes its work up and ends it.
  ASSERT_TRUE(machine.Edit([&chosen](json& m) { m["pci"].push_back(chosen); }));
  for (std::size_t stage = 1; stage < row.states.size(); ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    const ToolEnd logon = road.PowerCycleAndLogon();
    ASSERT_EQ(logon.exitCode, 0) << logon.output << road.Debug();
    EXPECT_FALSE(road.StepTexts().empty()) << road.Debug();
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.states[stage]) << road.Debug();
    EXPECT_TRUE(OnlyScanRequests(VendorRequests(road.Records(), kOther))) << road.Debug();
  }
  EXPECT_NE(road.Debug().find(kFlowPassLabel), std::string::npos) << road.Debug();
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  const std::vector<BYTE>& bank = road.Images().bankImage;
  EXPECT_EQ(
      DriveMemory(machine.Folder(), kSecond, row.bankImageAt, static_cast<DWORD>(bank.size())),
      bank);
  EXPECT_EQ(LastingState(machine, kOther), otherState);
}

const std::vector<std::string> kQc1500Parameters = Qc1500LineParameters();
std::vector<std::string> WithSerialNumFix(std::vector<std::string> parameters) {
  parameters.insert(parameters.begin(), "SERIAL_NUM_FIX=1");
  return parameters;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SharedNameChosenAbsent,
    ::testing::Values(SharedNameRow{.name = "Qc1500",
                                    .first = WithQc1500Line({.formatted = true}),
                                    .secondFormatted = true,
                                    .package = Qc1500LinePackage(false, kQc1500Parameters),
                                    .states = {1, 3, 4, 0},
                                    .bankImageAt = kQc1500BankImage},
                      SharedNameRow{.name = "Qc1200",
                                    .first = WithQc1200Nvme({.dramLess = true}),
                                    .secondFormatted = false,
                                    .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                    .states = {3, 4, 0},
                                    .bankImageAt = kQc1200BankImage},
                      // Listed alone when its work was kept, the drive's name is known
                      // shared from the configuration's one serial number for all.
                      SharedNameRow{
                          .name = "Qc1200SerialNumFix",
                          .first = WithQc1200Nvme({.dramLess = true}),
                          .secondFormatted = false,
                          .package = Qc1200NvmePackage(true, WithSerialNumFix({"DL_MODE=1"})),
                          .states = {3, 4, 0},
                          .bankImageAt = kQc1200BankImage,
                          .otherArrivesLater = true}),
    RowName());

}  // namespace
}  // namespace road_test
