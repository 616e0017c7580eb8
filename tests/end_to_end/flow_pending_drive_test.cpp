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
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>

#include "Messages.h"
#include "Resource.h"
#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "platform/text.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr char kOther[] = "nvme1";
constexpr char kSecond[] = "nvme2";
constexpr char kSecondSerial[] = "QC1XB0000000002";
constexpr char kModel[] = "QRX QC1200 512GB";
constexpr char kFlowFailLabel[] = "Label 1004: \"Device operation fail\"";
constexpr char kFailIcon[] = "Icon 1000: \"fail\"";

// A second drive of the flow's line: a copy of "nvme1" on the next bus with
// disk 2 and a serial number of its own, running its full firmware or not.
test_support::MachineEdit WithSecondDrive(const test_support::MachineEdit& first,
                                          bool secondFormatted) {
  return [first, secondFormatted](json& machine) {
    first(machine);
    json second = machine["pci"].back();
    second["key"] = kSecond;
    second["bus"] = second.value("bus", 2) + 1;
    second["model"]["serial"] = kSecondSerial;
    second["model"]["formatted"] = secondFormatted;
    second["disks"][0]["number"] = 2;
    second["disks"][0]["serial"] = "QC1X_B000_0000_0002.";
    machine["pci"].push_back(second);
  };
}

// The person's first run: the flow's drive chosen in the list (entry 1 is
// "nvme2", listed after "nvme1") and Update pressed once it is ready.
void PersonChooses(json& machine, int entry) {
  if (entry == 0) {
    machine["user_actions"] =
        json::array({{{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
    return;
  }
  machine["user_actions"] =
      json::array({{{"after_message", WM_SELECT_DEVICE_RESULT},
                    {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", entry}}}},
                   {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
}

// The drive's lasting state as the machine keeps it: every file of it (the
// NOR, NAND, OTP and efuse once anything wrote them) but its lock and what
// it keeps only while powered, and its state record without the health
// counters a power cycle moves.
std::map<std::string, std::string> LastingState(const RoadMachine& machine,
                                                const std::string& key) {
  std::map<std::string, std::string> files;
  const std::filesystem::path folder = machine.Folder() / "state" / key;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (name == "lock" || name == "powered.json") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(file), {});
    if (name == "state.json") {
      json record = json::parse(bytes, nullptr, false);
      if (record.is_object()) record.erase("health");
      bytes = record.dump();
    }
    files[name] = std::move(bytes);
  }
  return files;
}

// The vendor requests a scan sends each of the line's drives (its LLF
// information, DRAM strap and edition); a drive that got only these saw
// nothing of a flow.
bool OnlyScanRequests(const std::vector<std::string>& requests) {
  return std::all_of(requests.begin(), requests.end(), [](const std::string& request) {
    return request == "fa/40" || request == "fa/00 ff501018" || request == "fa/00 ff501098";
  });
}

bool HasWrites(const std::vector<std::string>& requests) {
  return std::any_of(requests.begin(), requests.end(), [](const std::string& request) {
    return request.rfind("fb/", 0) == 0 || request.rfind("fc/", 0) == 0 ||
           request.rfind("pieces", 0) == 0;
  });
}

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
  DWORD bankImageAt = 0;  // where the LLF part leaves the bank image
  friend void PrintTo(const TwoDriveRow& row, std::ostream* out) { *out << row.name; }
};

class PendingFlowOnTwoDrives : public ::testing::TestWithParam<TwoDriveRow> {};

TEST_P(PendingFlowOnTwoDrives, ResumesOnlyOnTheChosenDrive) {
  const TwoDriveRow& row = GetParam();
  const std::string chosen = row.chosenEntry == 0 ? kOther : kSecond;
  const std::string other = row.chosenEntry == 0 ? kSecond : kOther;
  const test_support::MachineEdit drives = WithSecondDrive(row.first, row.secondFormatted);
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
  const std::string chosenSerial = chosen == kSecond ? kSecondSerial : "QC12A0000000001";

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
           {std::pair{L"SerialNum", chosenSerial}, std::pair{L"ModeName", std::string(kModel)}}) {
        std::string kept = machine.RegistryText(name);
        kept.erase(kept.find_last_not_of(' ') + 1);
        EXPECT_TRUE(kept == value || kept == "<absent>" || kept.empty())
            << platform::ToUtf8(name) << ": " << kept;
      }
      EXPECT_EQ(machine.RegistryText(L"UpdatedDriveMark")
                    .rfind(std::string(kModel) + "\t" + chosenSerial + "\t", 0),
                0u)
          << machine.RegistryText(L"UpdatedDriveMark");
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
    ASSERT_TRUE(Machine().Edit([](json& m) {
      m.erase("user_actions");
      json& pci = m["pci"];
      pci.erase(std::remove_if(pci.begin(), pci.end(),
                               [](const json& c) { return c.value("key", "") == kSecond; }),
                pci.end());
    }));
    otherState_ = LastingState(Machine(), kOther);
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

  static FlowSetup TwoDrives() {
    const test_support::MachineEdit drives =
        WithSecondDrive(WithQc1200Nvme({.dramLess = true}), false);
    return {[drives](json& machine) {
              drives(machine);
              PersonChooses(machine, 1);
            },
            Qc1200NvmePackage(true, {"DL_MODE=1"}),
            kSecond,
            {{"SUPPORT_NOT_WS", "1"}}};
  }

  FlowRoad road_{TwoDrives()};
  std::map<std::string, std::string> otherState_;
};

TEST_F(PendingDriveGone, NothingResumesAndTheWindowNamesTheDrive) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
  // The next logon the same: the work still waits for its drive.
  ExpectLogonWaitsForTheDrive();
}

// The person's choice: the other drive's flow takes the pending work's place
// once they confirm it, before anything reaches the drive; the work of the
// drive that left is given up, the kept values and the state become the
// other drive's, and its flow stops at its own first power cycle.
TEST_F(PendingDriveGone, AnotherDrivesFlowTakesItsPlaceOnceConfirmed) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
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
  const std::size_t givenUp =
      debug.find(std::string("CFlashwrightDlg::GiveUpPendingWork -> work pending for ") + kModel +
                 " " + kSecondSerial + " given up\n");
  ASSERT_NE(givenUp, std::string::npos) << debug;
  EXPECT_LT(question, givenUp);
  EXPECT_EQ(debug.find("-- Step"), debug.find("-- Step", givenUp));
  EXPECT_EQ(road_.StepTexts(), (std::vector<std::string>{
                                   "-- Step 00 -- Download banka1  -> Pass",
                                   "-- Step 01 -- Switch To Llf Mode  ->   Pass",
                                   "-- Step 02 -- Clear DL Tag and setting in SPI  -> Pass",
                               }));
  EXPECT_TRUE(HasWrites(VendorRequests(road_.Records(), kOther)));
  EXPECT_EQ(Machine().RegistryDword(L"DeviceState"), 3);
  EXPECT_EQ(Machine()
                .RegistryText(L"UpdatedDriveMark")
                .rfind(std::string(kModel) + "\tQC12A0000000001\t", 0),
            0u);
  EXPECT_EQ(Machine().LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  EXPECT_EQ(CountEvents(road_.Records(), "power-off"), 1u);
}

// Declined, the pending work stays as it was and nothing of the flow
// reaches the other drive.
TEST_F(PendingDriveGone, DeclinedTheWorkStillWaits) {
  ExpectLogonWaitsForTheDrive();
  if (HasFatalFailure()) return;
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
}

const std::vector<std::string> kQc1500Parameters = {"DL_MODE=1", "FLASH_TYPE=0x00018A25",
                                                    "LLF_ALL_WAIT_TIME=10", "[FW_SECTION]",
                                                    "0x010_4_SYS_BANKMAPPING=0x12345676"};
constexpr DWORD kQc1500BankImage = 0xACFD4000;
constexpr DWORD kQc1200BankImage = 0x88002040;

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
