// A power cut inside the SPI phase of a resumable flow, through the real
// program: the drive loses its power at the first vendor write after the
// download tag of its new SPI code, before the settings words that the SPI
// phase writes (the QC1200 writes them after its next power cycle, the cut
// takes its record's write-back). The registry still says the ROM reset is
// done (state 3), while the drive boots the tagged SPI code at the next
// power-on. The program outlives the drive's power: its flow fails and
// removes its task, so the operator starts it again after the power cycle;
// every run after that goes on until the flow ends idle, with the SPI code,
// its settings words and the download tag in the NOR.
#include <gtest/gtest.h>

#include <ostream>

#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "le_words.h"

namespace road_test {
namespace {

using test_support::LeWordAt;

constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kSettingsBlock = 0xBFC7FE00;
constexpr DWORD kFlashTypeAt = 0x1E0;
constexpr DWORD kTagAt = 0x1FC;
constexpr DWORD kFlashType = 0x18A25;
constexpr DWORD kDownloadTag = 0xAA55AA55;
constexpr DWORD kPieceBytes = 512;
constexpr char kFlowFailLabel[] = "Label 1004: \"Device operation fail\"";
constexpr char kPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";

struct CutRow {
  std::string name;
  test_support::MachineEdit drive;
  LlfPackage package;
  // The states the runs before the cut leave, the user's first run and each
  // logon after it: the last is the ROM reset's.
  std::vector<long long> statesBeforeCut;
  // The vendor writes of the cut run before the SPI image (the SPI access
  // set-up of the QC1200).
  DWORD writesBeforeImage;
  // The steps of the first run after the cut, and the states it and each
  // logon after it leave until the flow ends.
  std::vector<std::string> resumedSteps;
  std::vector<long long> statesAfterCut;
  // A settings word of the family beside the flash type, as the flow's end
  // leaves it.
  DWORD settingsWordAt;
  DWORD settingsWord;
  friend void PrintTo(const CutRow& row, std::ostream* out) { *out << row.name; }
};

class SpiPhaseCut : public ::testing::TestWithParam<CutRow> {};

TEST_P(SpiPhaseCut, TheFlowEndsAfterThePowerCycle) {
  const CutRow& row = GetParam();
  FlowRoad road({row.drive, row.package});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const LlfImages& images = road.Images();
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

  for (std::size_t run = 0; run < row.statesBeforeCut.size(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + " before the cut");
    if (run == 0) {
      const ProgramEnd start = road.Start();
      ASSERT_TRUE(start.ended) << start.output << road.Debug();
    } else {
      const ToolEnd logon = road.PowerCycleAndLogon();
      ASSERT_EQ(logon.exitCode, 0) << logon.output << road.Debug();
    }
    ASSERT_EQ(machine.RegistryDword(L"DeviceState"), row.statesBeforeCut[run]) << road.Debug();
  }

  // The cut: the power goes in the first vendor write after the tag.
  const auto pieces = static_cast<DWORD>((images.spi.size() + kPieceBytes - 1) / kPieceBytes);
  const DWORD cutAt = row.writesBeforeImage + pieces + 2;
  ASSERT_TRUE(machine.Edit([cutAt](nlohmann::json& m) {
    m["faults"] = nlohmann::json::array({{{"kind", "download_power_loss"},
                                          {"device", kFlowNvme},
                                          {"nvme_opcode", "0xFB"},
                                          {"nth", cutAt}}});
  }));
  const ToolEnd cut = road.PowerCycleAndLogon();
  ASSERT_TRUE(cut.reached) << cut.output << road.Debug();
  EXPECT_NE(road.Debug().find(kFlowFailLabel), std::string::npos) << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
  ASSERT_TRUE(machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }));
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  // The SPI code and its tag reached the NOR, its settings words did not.
  EXPECT_EQ(road.Memory(kSpiWindow, static_cast<DWORD>(images.spi.size())), images.spi);
  const std::vector<BYTE> cutBlock = road.Memory(kSettingsBlock, kPieceBytes);
  EXPECT_EQ(LeWordAt(cutBlock, kTagAt), kDownloadTag);
  EXPECT_EQ(LeWordAt(cutBlock, kFlashTypeAt), 0xFFFFFFFFu);

  // The operator starts the program; the logons go on from there.
  for (std::size_t run = 0; run < row.statesAfterCut.size(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + " after the cut");
    if (run == 0) {
      const ProgramEnd start = road.Start();
      ASSERT_TRUE(start.ended) << start.output << road.Debug();
      EXPECT_EQ(road.StepTexts(), row.resumedSteps) << road.Debug();
    } else {
      const ToolEnd logon = road.PowerCycleAndLogon();
      ASSERT_EQ(logon.exitCode, 0) << logon.output << road.Debug();
    }
    EXPECT_EQ(road.Debug().find(kFlowFailLabel), std::string::npos) << road.Debug();
    ASSERT_EQ(machine.RegistryDword(L"DeviceState"), row.statesAfterCut[run]) << road.Debug();
  }
  EXPECT_NE(road.Debug().find(kPassLabel), std::string::npos) << road.Debug();
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(road.Memory(kSpiWindow, static_cast<DWORD>(images.spi.size())), images.spi);
  const std::vector<BYTE> settings = road.Memory(kSettingsBlock, kPieceBytes);
  EXPECT_EQ(LeWordAt(settings, kFlashTypeAt), kFlashType);
  EXPECT_EQ(LeWordAt(settings, row.settingsWordAt), row.settingsWord);
  EXPECT_EQ(LeWordAt(settings, kTagAt), kDownloadTag);
}

// The QC1200's package with a bank mapping of its own.
LlfPackage Qc1200Package() {
  LlfPackage package = Qc1200NvmePackage(true, {"DL_MODE=1"});
  package.fwSection = {"0x010_4_SYS_BANKMAPPING=0x12345676"};
  return package;
}

// The base chain's ROM reset of an edition C controller: the unlock image,
// LLF mode and the ROM-reset word.
const std::vector<std::string> kQc1100RomReset = {
    "-- Step 00 -- Download banka1  -> Pass",
    "-- Step 01 -- Switch To Llf Mode  ->   Pass",
    "-- Step 02 -- Reset Device to ROM Code  -> Pass",
};

INSTANTIATE_TEST_SUITE_P(
    Chains, SpiPhaseCut,
    ::testing::Values(
        // State 3 and the SPI code: the ROM reset again, as a fresh flow.
        CutRow{"Qc1100Nvme",
               WithQc1100Nvme({}),
               Qc1100NvmePackage({"DL_MODE=1"}),
               {3},
               0,
               kQc1100RomReset,
               {3, 4, 0},
               0x1EC,
               0xF6543210},
        // Its SPI part runs from state 3 whatever the drive's code: the
        // download again; the settings after the next power cycle.
        CutRow{"Qc1200DramLess",
               WithQc1200Nvme({.dramLess = true}),
               Qc1200Package(),
               {3},
               2,
               {"-- Step 02 -- Download Spi  -> Pass"},
               {4, 0},
               0x1E4,
               0x12345676},
        // From its firmware through LLF mode (state 1) to the cleared tag
        // (state 3); its SPI part writes the code and the settings again.
        CutRow{
            "Qc1500",
            WithQc1500Line({.formatted = true}),
            Qc1500LinePackage(false, {"DL_MODE=1", "FLASH_TYPE=0x00018A25", "LLF_ALL_WAIT_TIME=10",
                                      "[FW_SECTION]", "0x010_4_SYS_BANKMAPPING=0x12345676"}),
            {1, 3},
            0,
            {"-- Step 00 -- Download Spi  -> Pass", "-- Step 01 -- Set Flash Type  -> Pass"},
            {4, 0},
            0x1E4,
            0x12345676}),
    RowName());

}  // namespace
}  // namespace road_test
