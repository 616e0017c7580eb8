// One program per PC: the logon task's program runs the QC1200 flow's SPI
// stage (it has read the update record and the tag word and erases the NOR)
// when a second program starts. The second touches no drive, says so in its
// debug output and ends with its own exit code; the first sends what it sends
// alone, and the NOR keeps the update record and the tag word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Qc1200/Qc1200UpdateRecord.h"
#include "flow_fixture.h"
#include "qc1200_spi_stage.h"
#include "sata_flow_support.h"

namespace road_test {
namespace {

// The first program in its SPI stage: it holds the record and the tag word
// in memory and erases the NOR next.
constexpr char kBeforeTheErase[] = "MPTestOperationQC1200Nvme::DownloadSpi [DUT 0] m_chTag: ";
constexpr char kSecondSays[] =
    "CFlashwrightApp::InitInstance -> Another Flashwright is running on this PC!\n";
// The first program, its stage done, keeps the PC on: it waits for the user.
constexpr char kFirstWaits[] = "Shutdown the host and restart manually ?\" -> IDNO";

TEST(OneProgramPerPc, ASecondProgramInTheSpiStageTouchesNoDriveAndTheRecordStays) {
  FlowRoad road({WithQc1200Nvme({.dramLess = true}), Qc1200NvmePackage(true, {"DL_MODE=1"})});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const std::vector<BYTE> kept = SeedQc1200RecordAndTag(road);
  ASSERT_FALSE(kept.empty());
  const std::vector<BYTE> tag = road.Memory(kQc1200ChTagAddress, 4);
  const ProgramEnd first = road.Start();
  ASSERT_TRUE(first.ended) << first.output;
  ASSERT_EQ(machine.RegistryDword(L"DeviceState"), 3);

  // The stage at logon runs attended: at its end the program asks before it
  // powers the PC off, and the answer No keeps it open until it is stopped.
  machine.WriteSettings({{"SUPPORT_NOT_WS", "1"}});
  ASSERT_TRUE(machine.AnswerBoxes({{"", "Device power must be cutted", "no"}}, "ok"));
  (void)Fwsim("power-cycle", machine);
  road.Mark();
  const auto inTheSpiStage = DebugGains(machine, kBeforeTheErase);
  const auto firstWaits = DebugGains(machine, kFirstWaits);
  ProgramEnd second;
  bool secondRan = false;
  const ToolEnd logon = Logon(machine, [&] {
    if (!secondRan && inTheSpiStage()) {
      secondRan = true;
      // The second program runs unattended.
      machine.WriteSettings(FlowSettings());
      second = RunProgram(machine);
    }
    return secondRan && firstWaits();
  });
  ASSERT_TRUE(logon.reached) << road.Debug();

  ASSERT_TRUE(second.ended) << second.output;
  // The number the README names, not the program's constant for it.
  EXPECT_EQ(second.exitCode, 183);
  const std::string debug = road.Debug();
  EXPECT_EQ(Occurrences(debug, kSecondSays), 1u) << debug;
  // Unattended, it asks nothing; the first program asked its one question.
  ASSERT_EQ(road.Boxes().size(), 1u) << debug;
  EXPECT_NE(road.Boxes()[0].text.find("Device power must be cutted"), std::string::npos);
  // The first program's stage, request for request as it runs alone.
  EXPECT_EQ(road.StepTexts(), std::vector<std::string>{"-- Step 02 -- Download Spi  -> Pass"});
  EXPECT_EQ(road.Requests(), Qc1200SpiStageRequests());
  EXPECT_EQ(road.Memory(kQc1200RecordUpper, kUpdateRecordBytes), kept);
  EXPECT_EQ(road.Memory(kQc1200ChTagAddress, 4), tag);
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4);
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
}

}  // namespace
}  // namespace road_test
