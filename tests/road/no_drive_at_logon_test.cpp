// The program started at logon with the check after the restart pending
// finds no drive (it left the machine during the restart): the state is
// stored again and the task registered again, without counting a restart,
// and the program asks for another power cycle (in LAZY_MODE it powers off
// unasked). Nothing reports an update done or failed.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "road_fixture.h"

namespace road_test {
namespace {

constexpr char kQuestion[] =
    "Device power must be cutted before the next step. Shutdown the host and restart manually ?";

struct NoDriveRow {
  std::string name;
  std::vector<Setting> settings;
  std::string answer;  // to the power-off question; empty: none asked
  bool powersOff;
  friend void PrintTo(const NoDriveRow& row, std::ostream* out) { *out << row.name; }
};

class NoDriveAtLogon : public ::testing::TestWithParam<NoDriveRow> {};

TEST_P(NoDriveAtLogon, StoresTheStateAgainWithoutCountingARestart) {
  const NoDriveRow& row = GetParam();
  Road road({.edit =
                 [](nlohmann::json& m) {
                   m["faults"] = nlohmann::json::array({{{"kind", "drop"}, {"device", "nvme1"}}});
                 },
             .settings = row.settings});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  // What the run before the restart left: the check is pending.
  ASSERT_TRUE(machine.SetRegistryDword(L"DeviceState", kCheckAfterReboot));
  ASSERT_TRUE(machine.AnswerBoxes({{"", "Device power must be cutted", row.answer}}, "ok"));

  road.Mark();
  const ProgramEnd run = row.powersOff ? RunProgram(machine)
                                       : RunProgramUntil(machine, DebugGains(machine, kQuestion));
  if (row.powersOff) {
    EXPECT_TRUE(run.ended) << run.output;
  } else {
    EXPECT_TRUE(run.reached) << road.Debug();
  }
  const auto boxes = road.Boxes();
  if (row.settings.empty()) {
    ASSERT_EQ(boxes.size(), 1u) << road.Debug();
    EXPECT_EQ(boxes[0].caption, "FlashwrightOps Operation");
    EXPECT_EQ(boxes[0].text, kQuestion);
    std::string button = "ID" + row.answer;  // as the debugger names it: IDYES
    for (char& c : button) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(boxes[0].answer, button);
  } else {
    EXPECT_TRUE(boxes.empty()) << road.Debug();
  }
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), row.powersOff ? 1u : 0u);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), kCheckAfterReboot);
  EXPECT_EQ(machine.RegistryDword(L"RebootTimes"), -1) << machine.RegistryText(L"RebootTimes");
  EXPECT_TRUE(Holds(road.Commands("cmd"), TaskCreateCommand())) << road.Debug();
  EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  const std::string debug = road.Debug();
  for (const char* result : {"Fw Update Done", "Fw Update Fail", "No Device"}) {
    EXPECT_EQ(debug.find(result), std::string::npos) << result;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NoDriveAtLogon,
    ::testing::Values(NoDriveRow{"LazyPowersOffUnasked", {{"LAZY_MODE", "1"}}, "yes", true},
                      NoDriveRow{"AnsweredYes", {}, "yes", true},
                      NoDriveRow{"AnsweredNo", {}, "no", false}),
    RowName());

}  // namespace
}  // namespace road_test
