// A flow that stops for power cycles belongs to the drive it was started
// on, with two of the line's drives on the PC, as a test bench or a factory
// line has them. The person chooses one of them in the list and starts its
// flow; at every logon after that the program selects that drive, wherever
// it is listed, and resumes there: no request of the flow reaches the other
// drive, the values kept for the flow stay the chosen drive's, and the flow
// ends on it. A power cut inside a stage fails that stage; the person's next
// start resumes on the chosen drive again. Where the chosen drive is not
// listed, nothing resumes: the window names the drive the work waits for,
// and another drive's flow takes the work's place only once the person
// confirms it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

#include "Messages.h"
#include "Resource.h"
#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "platform/text.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kModel[] = "QRX QC1200 512GB";
constexpr char kFlowFailLabel[] = "Label 1004: \"Device operation fail\"";
constexpr char kFailIcon[] = "Icon 1000: \"fail\"";
constexpr char kNoDeviceLabel[] = "Label 1004: \"No Device\"";

struct TwoDriveRow {
  std::string name;
  test_support::MachineEdit first;  // the line's drive "nvme1"
  bool secondFormatted;
  LlfPackage package;
  int chosenEntry;  // 0: "nvme1"; 1: "nvme2"
  // The states the user's run and each logon leave, until 0.
  std::vector<long long> states;
  // The stage (an index into `states`, from 1) that a power cut fails,
  // after which the person starts the program again; 0 for none.
  std::size_t cutStage = 0;
  // The other drive leaves the PC after the user's run: the chosen drive
  // is listed alone.
  bool otherLeaves = false;
  // Both drives report one serial number: only their places tell them apart.
  bool oneSerial = false;
  DWORD bankImageAt = 0;  // where the LLF part leaves the bank image
  friend void PrintTo(const TwoDriveRow& row, std::ostream* out) { *out << row.name; }
};

class PendingFlowOnTwoDrives : public ::testing::TestWithParam<TwoDriveRow> {};

TEST_P(PendingFlowOnTwoDrives, ResumesOnlyOnTheChosenDrive) {
  const TwoDriveRow& row = GetParam();
  const std::string chosen = row.chosenEntry == 0 ? kOther : kSecond;
  const std::string other = row.chosenEntry == 0 ? kSecond : kOther;
  const test_support::MachineEdit drives =
      WithSecondDrive(row.first, row.secondFormatted, row.oneSerial);
  const int entry = row.chosenEntry;
  FlowRoad road({[drives, entry](json& machine) {
                   drives(machine);
                   PersonChooses(machine, entry);
                 },
                 row.package,
                 chosen,
                 {{"SUPPORT_NOT_WS", "1"}}});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  const std::map<std::string, std::string> otherState = LastingState(machine, other);
  ASSERT_FALSE(otherState.empty());
  // The chosen drive's model, serial number and place, as the program marks
  // the work it keeps for it.
  const std::string chosenMark = DriveMarkText(machine.Folder(), chosen);
  const std::size_t serialAt = chosenMark.find('\t') + 1;
  const std::string chosenModel = chosenMark.substr(0, serialAt - 1);
  const std::string chosenSerial =
      chosenMark.substr(serialAt, chosenMark.find('\t', serialAt) - serialAt);
  if (row.oneSerial) {
    const std::string otherMark = DriveMarkText(machine.Folder(), other);
    ASSERT_EQ(otherMark.substr(0, otherMark.rfind('\t')),
              chosenMark.substr(0, chosenMark.rfind('\t')));
  }

  for (std::size_t stage = 0; stage < row.states.size(); ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    if (stage == 0) {
      // The drive listed first is selected before the person chooses; what
      // its selection shows does not stop the run.
      road.Mark();
      const ProgramEnd start = RunProgram(machine);
      ASSERT_TRUE(start.ended) << start.output << road.Debug();
      const auto boxes = road.Boxes();
      ASSERT_FALSE(boxes.empty()) << road.Debug();
      EXPECT_EQ(boxes[0].text,
                "All Data will be deleted\r\nAnd may restart manually few times\r\nConfirm to go "
                "on ?");
      EXPECT_FALSE(HasWrites(VendorRequests(road.Records(), other))) << road.Debug();
      // The logons resume by themselves; the person acted once.
      ASSERT_TRUE(machine.Edit([&row](json& m) {
        m.erase("user_actions");
        if (row.otherLeaves) {
          json& pci = m["pci"];
          pci.erase(std::remove_if(pci.begin(), pci.end(),
                                   [](const json& c) { return c.value("key", "") == kOther; }),
                    pci.end());
        }
      }));
    } else if (stage == row.cutStage) {
      // The power goes at the stage's third vendor write; the stage fails.
      ASSERT_TRUE(machine.Edit([&chosen](json& m) {
        m["faults"] = json::array({{{"kind", "download_power_loss"},
                                    {"device", chosen},
                                    {"nvme_opcode", "0xFB"},
                                    {"nth", 3}}});
      }));
      const ToolEnd cut = road.PowerCycleAndLogon();
      ASSERT_TRUE(cut.reached) << cut.output << road.Debug();
      EXPECT_NE(road.Debug().find(kFlowFailLabel), std::string::npos) << road.Debug();
      EXPECT_TRUE(OnlyScanRequests(VendorRequests(road.Records(), other))) << road.Debug();
      EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.states[stage - 1]);
      EXPECT_TRUE(machine.LogonTaskCommands().empty());
      ASSERT_TRUE(machine.Edit([](json& m) { m["faults"] = json::array(); }));
      ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
      // The person starts the program: it resumes on the chosen drive,
      // without the question.
      const ProgramEnd again = road.Start();
      ASSERT_TRUE(again.ended) << again.output << road.Debug();
    } else {
      const ToolEnd logon = road.PowerCycleAndLogon();
      ASSERT_EQ(logon.exitCode, 0) << logon.output << road.Debug();
    }
    const std::string debug = road.Debug();
    EXPECT_EQ(debug.find(kFlowFailLabel), std::string::npos) << debug;
    if (stage > 0) {
      for (const AskedBox& box : road.Boxes()) {
        EXPECT_EQ(box.text.find("All Data will be deleted"), std::string::npos) << debug;
      }
    }
    EXPECT_FALSE(road.StepTexts().empty()) << debug;
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), row.states[stage]) << debug;
    if (stage > 0) {
      // The chosen drive is selected, wherever it is listed.
      const int listed = row.otherLeaves ? 0 : row.chosenEntry;
      EXPECT_NE(debug.find("Combo 1001: selection " + std::to_string(listed) + "\n"),
                std::string::npos)
          << debug;
      EXPECT_TRUE(OnlyScanRequests(VendorRequests(road.Records(), other))) << debug;
    }
    if (row.states[stage] != 0) {
      // A drive that reports no LLF information keeps none of it.
      for (const auto& [name, value] :
           {std::pair{L"SerialNum", chosenSerial}, std::pair{L"ModeName", chosenModel}}) {
        std::string kept = machine.RegistryText(name);
        kept.erase(kept.find_last_not_of(' ') + 1);
        EXPECT_TRUE(kept == value || kept == "<absent>" || kept.empty())
            << platform::ToUtf8(name) << ": " << kept;
      }
      // The mark names the drive's place: with one serial number on both
      // drives, nothing else tells them apart.
      EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), chosenMark);
      EXPECT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
    }
    if (!row.otherLeaves || stage == 0) {
      EXPECT_EQ(LastingState(machine, other), otherState) << "stage " << stage;
    }
  }
  // The flow ended on the chosen drive: its bank image is in its memory.
  EXPECT_NE(road.Debug().find(kFlowPassLabel), std::string::npos) << road.Debug();
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark"), "");
  const std::vector<BYTE>& bank = road.Images().bankImage;
  EXPECT_EQ(DriveMemory(machine.Folder(), chosen, row.bankImageAt, static_cast<DWORD>(bank.size())),
            bank);
}

// What the window shows at a logon that lists only the other drive.
const std::string kWaitsLabel =
    std::string("Label 1004: \"Unfinished work waits for its device: ") + kModel + " " +
    kSecondSerial + "\"";

// Two QC1200 drives; the person chose the second, whose flow stopped for its
// first power cycle (state 3), and the drive then left the PC.
class PendingDriveGone : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(road_.Ready());
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    road_.Mark();
    const ProgramEnd start = RunProgram(Machine());
    ASSERT_TRUE(start.ended) << start.output << road_.Debug();
    ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), 3) << road_.Debug();
    secondMark_ = DriveMarkText(Machine().Folder(), kSecond);
    ASSERT_TRUE(Machine().Edit([this](json& m) {
      m.erase("user_actions");
      second_ = TakeOffThePc(m, kSecond);
    }));
    otherState_ = LastingState(Machine(), kOther);
  }

  // An OTP flag kept with the pending work, as the QC1500 line keeps one.
  void KeepOtpFlag() const {
    ASSERT_TRUE(Machine().SetRegistryDword(L"OtpUpdatePadding", 1));
    ASSERT_TRUE(Machine().SetRegistryText(L"OtpUpdatePaddingFlashId", kOtpFlashId));
  }
  void ExpectOtpFlagKept() const {
    EXPECT_EQ(Machine().RegistryDword(L"OtpUpdatePadding"), 1);
    EXPECT_EQ(Machine().RegistryText(L"OtpUpdatePaddingFlashId"), kOtpFlashId);
  }
  static constexpr char kOtpFlashId[] = "2c c3 08 32 ea 30 00 00";

  // The values kept for the pending work, by name.
  std::map<std::wstring, std::string> KeptValues() const {
    std::map<std::wstring, std::string> values;
    for (const wchar_t* name : {L"SerialNum", L"ModeName", L"DriverName", L"nandType", L"config",
                                L"FwVerFile", L"FwVerDevice", L"SmartInfo", L"UpdatedDriveMark"}) {
      values[name] = Machine().RegistryText(name);
    }
    return values;
  }

  const RoadMachine& Machine() const { return road_.Machine(); }

  // The logon lists "nvme1" alone: nothing resumes, the window names the
  // drive the work waits for with the fail icon, and selects no drive.
  void ExpectLogonWaitsForTheDrive() {
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    road_.Mark();
    const ToolEnd logon = Logon(Machine(), DebugGains(Machine(), kWaitsLabel));
    ASSERT_TRUE(logon.reached) << logon.output << road_.Debug();
    const std::string debug = road_.Debug();
    const std::size_t label = debug.find(kWaitsLabel);
    ASSERT_NE(label, std::string::npos) << debug;
    EXPECT_EQ(debug.rfind("Icon 1000: "), debug.rfind(kFailIcon)) << debug;
    // Nothing to press: the Update button shows it is off.
    EXPECT_NE(debug.rfind("Icon 1005: \"update_disable_en\""), std::string::npos) << debug;
    EXPECT_EQ(debug.rfind("Icon 1005: "), debug.rfind("Icon 1005: \"update_disable_en\"")) << debug;
    EXPECT_EQ(debug.find("Combo 1001: selection"), std::string::npos) << debug;
    EXPECT_TRUE(road_.Boxes().empty()) << debug;
    EXPECT_TRUE(road_.StepTexts().empty()) << debug;
    EXPECT_TRUE(OnlyScanRequests(VendorRequests(road_.Records(), kOther))) << debug;
    EXPECT_EQ(CountEvents(road_.Records(), "power-off"), 0u);
    ExpectWorkStillWaits();
  }

  void ExpectWorkStillWaits() {
    EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 3);
    EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
    EXPECT_EQ(Machine()
                  .RegistryText(L"UpdatedDriveMark")
                  .rfind(std::string(kModel) + "\t" + kSecondSerial + "\t", 0),
              0u);
    EXPECT_EQ(LastingState(Machine(), kOther), otherState_);
  }

  // The person, shown the text, chooses "nvme1" and presses Update.
  void PersonTakesTheOtherDrive(const std::string& answer) {
    ASSERT_TRUE(Machine().Edit([](json& m) {
      m["user_actions"] =
          json::array({{{"after_debug_output", kWaitsLabel},
                        {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}},
                       {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
    }));
    ASSERT_TRUE(Machine().AnswerBoxes({{"", "All Data will be deleted", answer}}, "yes"));
    road_.Mark();
  }

  const LlfPackage package_ = Qc1200NvmePackage(true, {"DL_MODE=1"});
  FlowRoad road_{SecondDrivesFlow(WithQc1200Nvme({.dramLess = true}), false, package_)};
  std::map<std::string, std::string> otherState_;
  std::string secondMark_;  // the drive that left, as its work is marked
  json second_;             // its controller, to bring it back
};

TEST_F(PendingDriveGone, NothingResumesAndTheWindowNamesTheDrive) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  // The next logon the same: the work still waits for its drive.
  ExpectLogonWaitsForTheDrive();
}

// The person's choice: the other drive's flow takes the pending work's place
// once they confirm it, before anything reaches the drive; the work of the
// drive that left is set aside for it, whole, the kept values and the state
// become the other drive's, and its flow stops at its own first power cycle.
TEST_F(PendingDriveGone, AnotherDrivesFlowSetsItAsideOnceConfirmed) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  KeepOtpFlag();
  const std::map<std::wstring, std::string> kept = KeptValues();
  PersonTakesTheOtherDrive("yes");
  const ProgramEnd run = RunProgram(Machine());
  ASSERT_TRUE(run.ended) << run.output << road_.Debug();
  const std::string debug = road_.Debug();
  const auto boxes = road_.Boxes();
  ASSERT_EQ(boxes.size(), 2u) << debug;
  EXPECT_EQ(boxes[0].text,
            "All Data will be deleted\r\nAnd may restart manually few times\r\nConfirm to go on ?");
  EXPECT_NE(boxes[1].text.find("Device power must be cutted"), std::string::npos);
  // Nothing of the flow reached the drive before the answer.
  const std::size_t question = debug.find("All Data will be deleted");
  const std::size_t setAside =
      debug.find(std::string("CTestThread::TakeUpKeptWork -> work pending for ") + kModel + " " +
                 kSecondSerial + " (");
  ASSERT_NE(setAside, std::string::npos) << debug;
  EXPECT_NE(debug.find(") set aside (state 3)\n", setAside), std::string::npos) << debug;
  EXPECT_LT(question, setAside);
  EXPECT_EQ(debug.find("-- Step"), debug.find("-- Step", setAside));
  EXPECT_EQ(road_.StepTexts(), (std::vector<std::string>{
                                   "-- Step 00 -- Download banka1  -> Pass",
                                   "-- Step 01 -- Switch To Llf Mode  ->   Pass",
                                   "-- Step 02 -- Clear DL Tag and setting in SPI  -> Pass",
                               }));
  EXPECT_TRUE(HasWrites(VendorRequests(road_.Records(), kOther)));
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), DriveMarkText(Machine().Folder(), kOther));
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  EXPECT_EQ(CountEvents(road_.Records(), "power-off"), 1u);
  // The drive that left keeps its work, set aside with everything kept for it.
  const SetAside aside = SetAsideFor(Machine(), secondMark_);
  EXPECT_EQ(aside.state, 3);
  for (const auto& [name, value] : kept) {
    EXPECT_EQ(aside.Text(Machine(), name), value) << platform::ToUtf8(name);
  }
  EXPECT_EQ(Machine().RegistryDwordAt(aside.key, L"OtpUpdatePadding"), 1);
  EXPECT_EQ(aside.Text(Machine(), L"OtpUpdatePaddingFlashId"), kOtpFlashId);
  // The other drive's flow starts with no flag of its own.
  EXPECT_EQ(Machine().RegistryDword(L"OtpUpdatePadding"), 0);
}

// Confirmed, but the other drive's flow stops before it starts (its
// configuration image cannot be written): the pending work stays as it
// was - its state, its values and its task - and nothing is set aside.
TEST_F(PendingDriveGone, AFlowThatDoesNotStartLeavesTheWorkAsItWas) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  KeepOtpFlag();
  const std::map<std::wstring, std::string> kept = KeptValues();
  const std::filesystem::path blocked = Machine().ProgramFolder() / "config.bin";
  std::filesystem::remove(blocked);
  ASSERT_TRUE(std::filesystem::create_directory(blocked));
  PersonTakesTheOtherDrive("yes");
  const ProgramEnd run = RunProgramUntil(
      Machine(), DebugGains(Machine(), "CTestThread::OnLlfUpdate -> The request ended"));
  ASSERT_TRUE(run.reached) << run.output << road_.Debug();
  const std::string debug = road_.Debug();
  const auto boxes = road_.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << debug;
  EXPECT_EQ(boxes[0].answer, "IDYES");
  EXPECT_NE(debug.find("Label 1004: \"Write configuration image fail!\""), std::string::npos)
      << debug;
  EXPECT_TRUE(road_.StepTexts().empty());
  EXPECT_FALSE(HasWrites(VendorRequests(road_.Records(), kOther))) << debug;
  EXPECT_EQ(KeptValues(), kept);
  EXPECT_TRUE(Machine().RegistrySubKeys(kSetAsideKey).empty());
  ExpectWorkStillWaits();
  ExpectOtpFlagKept();
}

// A drive that never comes back does not hold the PC for ever: each start
// that finds it absent counts, and past REBOOT_RETRY (2) the work is set
// aside for it, whole: the window still names the drive, but no task starts
// the program at logon any more. With the drive back, the person's next
// start resumes its work there, without the question.
TEST_F(PendingDriveGone, PastTheRetriesTheWorkWaitsSetAside) {
  const std::map<std::wstring, std::string> kept = KeptValues();
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  road_.Mark();
  const ToolEnd third = Logon(Machine(), DebugGains(Machine(), kWaitsLabel));
  ASSERT_TRUE(third.reached) << third.output << road_.Debug();
  EXPECT_TRUE(road_.StepTexts().empty());
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(Machine().LogonTaskCommands().empty());
  const SetAside aside = SetAsideFor(Machine(), secondMark_);
  EXPECT_EQ(aside.state, 3);
  for (const auto& [name, value] : kept) {
    EXPECT_EQ(aside.Text(Machine(), name), value) << platform::ToUtf8(name);
  }
  // The starts counted without the drive stay behind.
  EXPECT_EQ(aside.Text(Machine(), L"RebootTimes"), "<absent>");
  EXPECT_EQ(LastingState(Machine(), kOther), otherState_);

  ASSERT_TRUE(Machine().Edit([this](json& m) { m["pci"].push_back(second_); }));
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  road_.Mark();
  const ProgramEnd back = RunProgram(Machine());
  ASSERT_TRUE(back.ended) << back.output << road_.Debug();
  const std::string debug = road_.Debug();
  EXPECT_NE(debug.find("Combo 1001: selection 1\n"), std::string::npos) << debug;
  for (const AskedBox& box : road_.Boxes()) {
    EXPECT_EQ(box.text.find("All Data will be deleted"), std::string::npos) << debug;
  }
  EXPECT_FALSE(road_.StepTexts().empty()) << debug;
  EXPECT_TRUE(OnlyScanRequests(VendorRequests(road_.Records(), kOther))) << debug;
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 4);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), secondMark_);
  EXPECT_TRUE(Machine().RegistrySubKeys(kSetAsideKey).empty());
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});

  // Back, its work counts the starts without its drive afresh: gone again,
  // the work waits for it, not set aside at the first start.
  ASSERT_TRUE(Machine().Edit([](json& m) { (void)TakeOffThePc(m, kSecond); }));
  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  road_.Mark();
  const ToolEnd gone = Logon(Machine(), DebugGains(Machine(), kWaitsLabel));
  ASSERT_TRUE(gone.reached) << gone.output << road_.Debug();
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 4) << road_.Debug();
  EXPECT_TRUE(Machine().RegistrySubKeys(kSetAsideKey).empty());
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
}

// With no drive listed at all the starts count as those that list only the
// other drive: each shows "No Device" with the fail icon, counts in
// "RebootTimes" and keeps the state and the task; the start past
// REBOOT_RETRY (2) sets the work aside for its drive, whole, and no task
// starts the program at logon any more.
TEST_F(PendingDriveGone, WithNoDriveListedTheStartsCountAsWell) {
  const std::map<std::wstring, std::string> kept = KeptValues();
  ASSERT_TRUE(Machine().Edit([](json& m) { (void)TakeOffThePc(m, kOther); }));
  // REBOOT_RETRY at its default: the starts that still wait for the drive.
  constexpr long long kWaitingStarts = 2;
  for (long long start = 1; start <= kWaitingStarts + 1; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    road_.Mark();
    const ToolEnd logon = Logon(Machine(), DebugGains(Machine(), kNoDeviceLabel));
    ASSERT_TRUE(logon.reached) << logon.output << road_.Debug();
    const std::string debug = road_.Debug();
    EXPECT_EQ(debug.rfind("Icon 1000: "), debug.rfind(kFailIcon)) << debug;
    EXPECT_EQ(debug.find("Combo 1001: selection"), std::string::npos) << debug;
    EXPECT_TRUE(road_.StepTexts().empty()) << debug;
    EXPECT_EQ(CountEvents(road_.Records(), "power-off"), 0u);
    if (start <= kWaitingStarts) {
      EXPECT_EQ(Machine().RegistryDword(L"RebootTimes"), start) << debug;
      EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 3);
      EXPECT_EQ(KeptValues(), kept);
      EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
      EXPECT_TRUE(Machine().RegistrySubKeys(kSetAsideKey).empty());
      continue;
    }
    EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 0) << debug;
    EXPECT_TRUE(Machine().LogonTaskCommands().empty());
    const SetAside aside = SetAsideFor(Machine(), secondMark_);
    EXPECT_EQ(aside.state, 3);
    for (const auto& [name, value] : kept) {
      EXPECT_EQ(aside.Text(Machine(), name), value) << platform::ToUtf8(name);
    }
  }
}

// Back, its flow goes on, and the starts that found its drive absent count
// afresh: gone again, it waits the whole REBOOT_RETRY for it once more.
TEST_F(PendingDriveGone, BackItsFlowCountsTheAbsentStartsAfresh) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  EXPECT_EQ(Machine().RegistryDword(L"RebootTimes"), 1);
  ASSERT_TRUE(Machine().Edit([this](json& m) { m["pci"].push_back(second_); }));
  const ToolEnd back = road_.PowerCycleAndLogon();
  ASSERT_EQ(back.exitCode, 0) << back.output << road_.Debug();
  ASSERT_EQ(Machine().RegistryDword(L"DeviceState"), 4) << road_.Debug();
  EXPECT_EQ(Machine().RegistryText(L"RebootTimes"), "");

  ASSERT_TRUE(Machine().Edit([](json& m) { (void)TakeOffThePc(m, kSecond); }));
  for (const long long counted : {1LL, 2LL}) {
    ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
    road_.Mark();
    const ToolEnd gone = Logon(Machine(), DebugGains(Machine(), kWaitsLabel));
    ASSERT_TRUE(gone.reached) << gone.output << road_.Debug();
    EXPECT_EQ(Machine().RegistryDword(L"RebootTimes"), counted);
    EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 4);
    EXPECT_TRUE(Machine().RegistrySubKeys(kSetAsideKey).empty());
    EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  }
}

// Back after two starts that found it absent, the drive's absences count
// afresh: only starts whose flow cannot go on count from here. Its first
// start back cannot go on (the package is being replaced: its bank image
// half written): it counts once, and the work, its values and its task stay
// for the next logon, which resumes the flow once the package is whole.
TEST_F(PendingDriveGone, TwoAbsencesThenAFailedStartKeepTheWorkForTheNextLogon) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Machine().RegistryDword(L"RebootTimes"), 2);
  const std::map<std::wstring, std::string> kept = KeptValues();
  const std::filesystem::path image =
      LlfFirmwareFolder(Machine().ProgramFolder()) / package_.bankImageFile;
  std::filesystem::resize_file(image, std::filesystem::file_size(image) / 2);
  ASSERT_TRUE(Machine().Edit([this](json& m) { m["pci"].push_back(second_); }));

  ASSERT_EQ(Fwsim("power-cycle", Machine()).exitCode, 0);
  road_.Mark();
  const ToolEnd failed =
      Logon(Machine(), DebugGains(Machine(), " -> the pending work did not go on: start 1 of 2\n"));
  ASSERT_TRUE(failed.reached) << failed.output << road_.Debug();
  const std::string debug = road_.Debug();
  EXPECT_NE(debug.find("Label 1004: \"No firmware version in the package!\""), std::string::npos)
      << debug;
  EXPECT_TRUE(road_.StepTexts().empty()) << debug;
  EXPECT_FALSE(HasWrites(VendorRequests(road_.Records(), kSecond))) << debug;
  EXPECT_EQ(Machine().RegistryText(L"RebootTimes"), "");
  EXPECT_EQ(Machine().RegistryDword(L"ResumeFailTimes"), 1);
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(KeptValues(), kept);
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});

  ASSERT_TRUE(InstallLlfPackage(Machine().ProgramFolder(), package_));
  const ToolEnd resumed = road_.PowerCycleAndLogon();
  ASSERT_EQ(resumed.exitCode, 0) << resumed.output << road_.Debug();
  EXPECT_EQ(road_.StepTexts(), std::vector<std::string>{"-- Step 02 -- Download Spi  -> Pass"})
      << road_.Debug();
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 4);
  EXPECT_EQ(Machine().RegistryText(L"UpdatedDriveMark"), secondMark_);
  EXPECT_EQ(Machine().RegistryText(L"ResumeFailTimes"), "");
}

// Declined, the pending work stays as it was and nothing of the flow
// reaches the other drive.
TEST_F(PendingDriveGone, DeclinedTheWorkStillWaits) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  KeepOtpFlag();
  PersonTakesTheOtherDrive("no");
  const ProgramEnd run = RunProgramUntil(
      Machine(), DebugGains(Machine(), "CTestThread::OnLlfUpdate -> The request ended"));
  ASSERT_TRUE(run.reached) << run.output << road_.Debug();
  const auto boxes = road_.Boxes();
  ASSERT_EQ(boxes.size(), 1u) << road_.Debug();
  EXPECT_EQ(boxes[0].answer, "IDNO");
  EXPECT_TRUE(road_.StepTexts().empty());
  EXPECT_FALSE(HasWrites(VendorRequests(road_.Records(), kOther))) << road_.Debug();
  EXPECT_TRUE(road_.Commands("devcon").empty());
  ExpectWorkStillWaits();
  ExpectOtpFlagKept();
}

const std::vector<std::string> kQc1500Parameters = Qc1500LineParameters();

INSTANTIATE_TEST_SUITE_P(
    Lines, PendingFlowOnTwoDrives,
    ::testing::Values(TwoDriveRow{.name = "Qc1500ChosenSecond",
                                  .first = WithQc1500Line({.formatted = true}),
                                  .secondFormatted = true,
                                  .package = Qc1500LinePackage(false, kQc1500Parameters),
                                  .chosenEntry = 1,
                                  .states = {1, 3, 4, 0},
                                  .bankImageAt = kQc1500BankImage},
                      TwoDriveRow{.name = "Qc1500ChosenFirstCutInTheLlf",
                                  .first = WithQc1500Line({.formatted = true}),
                                  .secondFormatted = true,
                                  .package = Qc1500LinePackage(false, kQc1500Parameters),
                                  .chosenEntry = 0,
                                  .states = {1, 3, 4, 0},
                                  .cutStage = 3,
                                  .bankImageAt = kQc1500BankImage},
                      TwoDriveRow{.name = "Qc1200OtherInItsFirmwareCutInTheSpi",
                                  .first = WithQc1200Nvme({.dramLess = true, .formatted = true}),
                                  .secondFormatted = false,
                                  .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                  .chosenEntry = 1,
                                  .states = {3, 4, 0},
                                  .cutStage = 1,
                                  .bankImageAt = kQc1200BankImage},
                      TwoDriveRow{.name = "Qc1200OtherInItsRomCode",
                                  .first = WithQc1200Nvme({.dramLess = true}),
                                  .secondFormatted = false,
                                  .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                  .chosenEntry = 1,
                                  .states = {3, 4, 0},
                                  .bankImageAt = kQc1200BankImage},
                      TwoDriveRow{.name = "Qc1200ChosenFirst",
                                  .first = WithQc1200Nvme({.dramLess = true}),
                                  .secondFormatted = true,
                                  .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                  .chosenEntry = 0,
                                  .states = {3, 4, 0},
                                  .bankImageAt = kQc1200BankImage},
                      // One serial number on both drives, as a factory line's
                      // configuration gives them: the place tells them apart.
                      TwoDriveRow{.name = "Qc1500OneSerialChosenSecond",
                                  .first = WithQc1500Line({.formatted = true}),
                                  .secondFormatted = true,
                                  .package = Qc1500LinePackage(false, kQc1500Parameters),
                                  .chosenEntry = 1,
                                  .states = {1, 3, 4, 0},
                                  .oneSerial = true,
                                  .bankImageAt = kQc1500BankImage},
                      TwoDriveRow{.name = "Qc1500OneSerialChosenFirst",
                                  .first = WithQc1500Line({.formatted = true}),
                                  .secondFormatted = true,
                                  .package = Qc1500LinePackage(false, kQc1500Parameters),
                                  .chosenEntry = 0,
                                  .states = {1, 3, 4, 0},
                                  .oneSerial = true,
                                  .bankImageAt = kQc1500BankImage},
                      TwoDriveRow{.name = "Qc1200OneSerialOtherInItsFirmware",
                                  .first = WithQc1200Nvme({.dramLess = true, .formatted = true}),
                                  .secondFormatted = false,
                                  .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                  .chosenEntry = 1,
                                  .states = {3, 4, 0},
                                  .oneSerial = true,
                                  .bankImageAt = kQc1200BankImage},
                      TwoDriveRow{.name = "Qc1200OneSerialChosenFirst",
                                  .first = WithQc1200Nvme({.dramLess = true}),
                                  .secondFormatted = false,
                                  .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                  .chosenEntry = 0,
                                  .states = {3, 4, 0},
                                  .oneSerial = true,
                                  .bankImageAt = kQc1200BankImage},
                      TwoDriveRow{.name = "Qc1200ChosenLeftAlone",
                                  .first = WithQc1200Nvme({.dramLess = true}),
                                  .secondFormatted = false,
                                  .package = Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                  .chosenEntry = 1,
                                  .states = {3, 4, 0},
                                  .otherLeaves = true,
                                  .bankImageAt = kQc1200BankImage}),
    RowName());

}  // namespace
}  // namespace road_test
