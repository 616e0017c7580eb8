// The program started at logon with the check after the restart pending
// finds no drive (it left the machine during the restart): the logon counts
// a restart as one whose drive reports another version, the state is stored
// again and the task registered again, and the program asks for another
// power cycle (in LAZY_MODE it powers off unasked; a user who may not power
// off is told so). Nothing reports an update done or failed until the
// restarts run out: past REBOOT_RETRY the check ends with "Fw Update Fail".
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "road_fixture.h"

namespace road_test {
namespace {

constexpr char kQuestion[] =
    "Device power must be cutted before the next step. Shutdown the host and restart manually ?";

constexpr char kShutdownFailed[] = "Auto shutdown fail, please shutdown host manually.";

struct NoDriveRow {
  std::string name;
  std::vector<Setting> settings;
  std::string answer;           // the machine's answer to the power-off question
  bool shutdownDenied;          // the user may not power the PC off
  std::vector<AskedBox> boxes;  // as the debugger output names them
  bool powersOff;
  friend void PrintTo(const NoDriveRow& row, std::ostream* out) { *out << row.name; }
};

class NoDriveAtLogon : public ::testing::TestWithParam<NoDriveRow> {};

TEST_P(NoDriveAtLogon, CountsARestartAndStoresTheStateAgain) {
  const NoDriveRow& row = GetParam();
  Road road({.edit =
                 [&row](nlohmann::json& m) {
                   m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
                   if (row.shutdownDenied) {
                     m["os"]["denied_privileges"] = nlohmann::json::array({"SeShutdownPrivilege"});
                   }
                 },
             .settings = row.settings});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  // What the run before the restart left: the check is pending.
  ASSERT_TRUE(machine.SetRegistryDword(L"DeviceState", kCheckAfterReboot));
  ASSERT_TRUE(machine.AnswerBoxes({{"", "Device power must be cutted", row.answer}}, "ok"));

  road.Mark();
  // A program that did not power off waits with its last box.
  const ProgramEnd run = row.powersOff
                             ? RunProgram(machine)
                             : RunProgramUntil(machine, DebugGains(machine, row.boxes.back().text));
  if (row.powersOff) {
    EXPECT_TRUE(run.ended) << run.output;
  } else {
    EXPECT_TRUE(run.reached) << road.Debug();
  }
  const auto boxes = road.Boxes();
  ASSERT_EQ(boxes.size(), row.boxes.size()) << road.Debug();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].caption, row.boxes[i].caption) << i;
    EXPECT_EQ(boxes[i].text, row.boxes[i].text) << i;
    EXPECT_EQ(boxes[i].answer, row.boxes[i].answer) << i;
  }
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), row.powersOff ? 1u : 0u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryDword(L"RebootTimes"), 1) << machine.RegistryText(L"RebootTimes");
  EXPECT_TRUE(Holds(road.Commands("cmd"), TaskCreateCommand())) << road.Debug();
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  const std::string debug = road.Debug();
  for (const char* result : {"Fw Update Done", "Fw Update Fail", "No Device"}) {
    EXPECT_EQ(debug.find(result), std::string::npos) << result;
  }
}

const AskedBox kAsked{"FlashwrightOps Operation", kQuestion, "IDYES"};

INSTANTIATE_TEST_SUITE_P(
    Rows, NoDriveAtLogon,
    ::testing::Values(
        NoDriveRow{"LazyPowersOffUnasked", {{"LAZY_MODE", "1"}}, "yes", false, {}, true},
        NoDriveRow{"AnsweredYes", {}, "yes", false, {kAsked}, true},
        NoDriveRow{"AnsweredNo", {}, "no", false, {{kAsked.caption, kQuestion, "IDNO"}}, false},
        NoDriveRow{"LazyPowerOffRefused",
                   {{"LAZY_MODE", "1"}},
                   "yes",
                   true,
                   {{"System Error", kShutdownFailed, "IDOK"}},
                   false}),
    RowName());

// A drive that never comes back: each logon counts, and the one past
// REBOOT_RETRY ends the check instead of powering the PC off again.
TEST(NoDriveAtLogonPastRetry, EndsTheCheckWithFwUpdateFail) {
  Road road({.edit =
                 [](nlohmann::json& m) {
                   m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
                 },
             .settings = Lazy({{"REBOOT_RETRY", "1"}})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_TRUE(machine.SetRegistryDword(L"DeviceState", kCheckAfterReboot));
  // The run the update's power cycle started: one restart counted.
  ASSERT_TRUE(RunProgram(machine).ended);
  ASSERT_EQ(machine.RegistryDword(L"RebootTimes"), 1) << machine.DebugOutput();
  ASSERT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  ExpectLogonEndsTheCheckWithFail(road);
  EXPECT_FALSE(Holds(road.Commands("cmd"), TaskCreateCommand())) << road.Debug();
}

}  // namespace
}  // namespace road_test
