// A record of an earlier version that names no drive (no mark, and of the
// QC1200 flow no serial number or model) waits while two drives are listed.
// The person chooses the second drive and confirms its flow: the record is
// set aside, and the second drive's flow runs to its end. Work that names no
// drive never comes back by itself - not with its drive gone, not with it
// back - and never on the drive whose flow set it aside: no question, no
// task, no state. It comes back only on the drive the person chooses for
// it, once they confirm, and resumes there from the state it kept.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Messages.h"
#include "Resource.h"
#include "flow_fixture.h"
#include "platform/text.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kQuestion[] = "All Data will be deleted";

json PersonChoosesEntryAndUpdates(int entry, const std::string& trigger) {
  return json::array({{{"after_debug_output", trigger},
                       {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", entry}}}},
                      {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
}

class NamelessSetAside : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.Ready());
    ASSERT_TRUE(Machine().Edit([](json& m) { PersonChooses(m, 0); }));
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    road_.Mark();
    const ProgramEnd start = RunProgram(Machine());
    ASSERT_TRUE(start.ended) << start.output << road_.Debug();
    ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), 3) << road_.Debug();
    // What the earlier version kept: the state and the values, no mark, no
    // serial number, no model, no identity.
    for (const wchar_t* name : {L"UpdatedDriveMark", L"SerialNum", L"ModeName", L"KeptWorkId",
                                L"UpdatedDriveBoundByPlace"}) {
      ASSERT_TRUE(Machine().SetRegistryText(name, ""));
    }
    holds_ = "DeviceState 3";
    for (const wchar_t* name : {L"nandType", L"config", L"FwVerFile", L"FwVerDevice"}) {
      const std::string value = Machine().RegistryText(name);
      if (!value.empty()) holds_ += ", " + platform::ToUtf8(name) + " " + value;
    }
  }

  const RoadMachine& Machine() const { return road_.Machine(); }

  // The one key work is set aside in; empty when none is.
  std::wstring SetAsideKey() const {
    const std::vector<std::wstring> keys = Machine().RegistrySubKeys(kSetAsideKey);
    return keys.size() == 1 ? std::wstring(kSetAsideKey) + L"\\" + keys[0] : std::wstring();
  }

  // The record set aside, and nothing pending of it.
  void ExpectStillSetAside() const {
    const std::wstring key = SetAsideKey();
    ASSERT_FALSE(key.empty());
    EXPECT_EQ(Machine().RegistryDwordAt(key, L"DeviceState"), 3);
    EXPECT_EQ(Machine().RegistryTextAt(key, L"UpdatedDriveMark"), "");
    EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 0);
    EXPECT_TRUE(Machine().LogonTaskCommands().empty());
  }

  // A start of the person's that leaves the program waiting for them.
  ProgramEnd PersonStarts(const std::string& until) {
    road_.Mark();
    return RunProgramUntil(Machine(), DebugGains(Machine(), until));
  }

  FlowRoad road_{{WithSecondDrive(WithQc1200Nvme({.dramLess = true}), false),
                  Qc1200NvmePackage(true, {"DL_MODE=1"}),
                  kSecond,
                  {{"SUPPORT_NOT_WS", "1"}}}};
  std::string holds_;  // what the record holds, as the window names it
};

TEST_F(NamelessSetAside, ComesBackOnlyWhereThePersonTakesItUp) {
  // The record waits, naming what it holds; the person takes the second
  // drive and confirms: the record is set aside, and the second drive's flow
  // runs to its end.
  const std::string waits = "Label 1004: \"Unfinished work waits for its device: " + holds_ + "\"";
  ASSERT_TRUE(Machine().Edit(
      [&waits](json& m) { m["user_actions"] = PersonChoosesEntryAndUpdates(1, waits); }));
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  road_.Mark();
  const ProgramEnd taken = RunProgram(Machine());
  ASSERT_TRUE(taken.ended) << taken.output << road_.Debug();
  EXPECT_NE(road_.Debug().find(waits), std::string::npos) << road_.Debug();
  EXPECT_NE(road_.Debug().find("TakeUpKeptWork -> work pending for " + holds_ + " set aside"),
            std::string::npos)
      << road_.Debug();
  ASSERT_FALSE(SetAsideKey().empty());
  ASSERT_TRUE(Machine().Edit([](json& m) { m.erase("user_actions"); }));
  for (const long long state : {4LL, 0LL}) {
    const ToolEnd logon = road_.PowerCycleAndLogon();
    ASSERT_EQ(logon.exitCode, 0) << logon.output << road_.Debug();
    ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), state) << road_.Debug();
  }
  ExpectStillSetAside();

  // The first drive leaves: nothing comes back by itself on the second - no
  // question, no state, no task - and its own request there starts its own
  // flow, the set-aside record left where it is.
  json first;
  ASSERT_TRUE(Machine().Edit([&first](json& m) { first = TakeOffThePc(m, kOther); }));
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  const ProgramEnd nothing = PersonStarts("Combo 1001: selection 0\n");
  ASSERT_TRUE(nothing.reached) << nothing.output << road_.Debug();
  EXPECT_TRUE(road_.Boxes().empty()) << road_.Debug();
  ExpectStillSetAside();
  ASSERT_TRUE(Machine().Edit([](json& m) {
    m["user_actions"] =
        json::array({{{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
  }));
  ASSERT_TRUE(Machine().AnswerBoxes({{"", kQuestion, "no"}}, "yes"));
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  const ProgramEnd alone = PersonStarts("CTestThread::OnLlfUpdate -> The request ended");
  ASSERT_TRUE(alone.reached) << alone.output << road_.Debug();
  EXPECT_EQ(road_.Debug().find(" back (state"), std::string::npos) << road_.Debug();
  EXPECT_TRUE(road_.StepTexts().empty()) << road_.Debug();
  ExpectStillSetAside();

  // Back, the first drive gets nothing by itself either.
  ASSERT_TRUE(Machine().Edit([&first](json& m) {
    m["pci"].insert(m["pci"].begin() + static_cast<long>(m["pci"].size() - 1), first);
    m.erase("user_actions");
  }));
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  const ProgramEnd back = PersonStarts("Combo 1001: selection 0\n");
  ASSERT_TRUE(back.reached) << back.output << road_.Debug();
  EXPECT_TRUE(road_.Boxes().empty()) << road_.Debug();
  ExpectStillSetAside();

  // The person takes it up on the first drive and confirms: it comes back
  // there, named for that drive, and resumes from its state.
  ASSERT_TRUE(Machine().Edit([](json& m) {
    m["user_actions"] =
        json::array({{{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
  }));
  ASSERT_TRUE(Machine().AnswerBoxes({{"", kQuestion, "yes"}}, "yes"));
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  road_.Mark();
  const ProgramEnd resumed = RunProgram(Machine());
  ASSERT_TRUE(resumed.ended) << resumed.output << road_.Debug();
  const std::string debug = road_.Debug();
  ASSERT_FALSE(road_.Boxes().empty()) << debug;
  EXPECT_EQ(road_.Boxes()[0].text.find(kQuestion), 0u) << debug;
  EXPECT_EQ(road_.StepTexts(), std::vector<std::string>{"-- Step 02 -- Download Spi  -> Pass"});
  EXPECT_TRUE(SetAsideKey().empty());
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 4);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), DriveMarkText(Machine().Folder(), kOther));
  EXPECT_FALSE(HasWrites(VendorRequests(road_.Records(), kSecond))) << debug;
}

}  // namespace
}  // namespace road_test
