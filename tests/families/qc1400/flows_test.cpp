// The QC1400's ROM reset (no flow starts it): back to LLF mode, after a
// reset when the SPI code runs, then the SPI tag and settings cleared; on a
// whole-system drive the configuration generated, the drive reloaded in LLF
// mode and its NAND erased before it goes back to its ROM code; one result
// posted; a failed step ends the chain.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "qc1400_fixture.h"

namespace qc1300_test {
namespace {

class Qc1400RomReset : public Qc1400Test {
 protected:
  // Binds `disk` with its settings sector tagged.
  void Prepare(DWORD disk) {
    Bind(disk);
    LoadConfig({"[TEST_PARAMETER]", "REBOOT_TIMEOUT=10", "[FW_SECTION]", "0x000_4_FLASHTYPE=0"});
    Operation().m_nStepDelayMs = 0;
    const DWORD tag = 0xAA55AA55;
    ASSERT_TRUE(Drive().DeviceOpen());
    ASSERT_TRUE(Drive().DeviceEraseNor(0));
    ASSERT_TRUE(Drive().DeviceWriteReg(0xBFC7FFFC, 4, &tag));
    (void)Drive().DeviceClose();
    (void)TakePosts();
    platform::debug::ClearCaptured();
    Mark();
  }
  [[nodiscard]] int Finished() {
    int finished = 0;
    for (const auto& post : TakePosts()) {
      if (post.message == WM_MP_FINISHED) ++finished;
    }
    return finished;
  }
};

TEST_F(Qc1400RomReset, BackToLlfModeThenTheTagCleared) {
  struct Case {
    const char* name;
    DWORD disk;
    int eaMode;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"ROM code",
       kX8Disk,
       0,
       {"Switch To Llf Mode  ->   Pass", "Clear DL Tag and setting in SPI  -> Pass"}},
      {"EA mode",
       kResetEaDisk,
       1,
       {"Reset Device  -> Pass", "Switch To Llf Mode  ->   Pass",
        "Clear DL Tag and setting in SPI  -> Pass"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c.disk);
    Operation().m_bEaMode = c.eaMode;
    Operation().m_bWholeSystem = 0;
    EXPECT_EQ(Q().StartRomResetFlowWithoutBridge(), 1);
    EXPECT_EQ(StepTexts(), Numbered(c.steps, 0));
    EXPECT_EQ(Operation().m_nStepCount, 15);
    EXPECT_EQ(Finished(), 1);
    EXPECT_EQ(WordAt(ReadBlocks(0xBFC7FE00), 0x1FC), 0xFFFFFFFFu);
  }
}

TEST_F(Qc1400RomReset, AFailedClearEndsTheChainFailed) {
  // The erases are the chain's last four controls: the first of them is
  // refused.
  Prepare(kX8Disk);
  ASSERT_EQ(Q().StartRomResetFlowWithoutBridge(), 1);
  int controls = 0;
  for (const AtaCommand& command : AtaCommands()) {
    if (command.command == kAtaVendorControl) ++controls;
  }
  ASSERT_GE(controls, 4);
  Prepare(kX8Disk);
  AddFault(RefusedVendor(kAtaVendorControl, controls - 3));
  EXPECT_EQ(Q().StartRomResetFlowWithoutBridge(), 0);
  EXPECT_EQ(StepTexts(), Numbered({"Switch To Llf Mode  ->   Pass",
                                   "Clear DL Tag and setting in SPI  -> Erase nor flash fail"},
                                  0));
  EXPECT_EQ(Finished(), 1);
  ClearFaults();
  EXPECT_EQ(WordAt(ReadBlocks(0xBFC7FE00), 0x1FC), 0xAA55AA55u);
}

class Qc1400WholeSystemReset : public Qc1400RomReset {
 protected:
  void SetUp() override {
    Qc1400RomReset::SetUp();
    banka1_ = Bytes(0x1000, 2);
    WriteFile("pkg/banka1_llf.ram", banka1_);
    for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                              "parser_sequencer_index_table.bin", "seed_table.bin"}) {
      WriteFile(std::string("pkg/") + table, Bytes(0x200, 5));
    }
    configBin_ = Bytes(0x1000, 6);
    WriteProgramFile(L"config.bin", configBin_);
  }
  void TearDown() override {
    NandFlashConfig::ConfigReady = 0;
    Qc1400RomReset::TearDown();
  }
  // The whole-system drive in its full firmware (EA mode), detection
  // pending.
  void PrepareWholeSystem() {
    Prepare(kResetEaDisk);
    LoadDetectionConfig();
    Operation().m_bEaMode = 1;
    Operation().m_bWholeSystem = 1;
    FlashDetectPending = 1;
    NandFlashConfig::ConfigReady = 0;
  }
  std::string banka1_;
  std::string configBin_;
};

// The controls (sub-command, count) since the mark, and where each run of
// block writes began.
struct Requests {
  std::vector<std::pair<DWORD, DWORD>> controls;
  std::vector<ULONGLONG> writeRuns;
};

Requests RequestsOf(const std::vector<AtaCommand>& commands) {
  Requests requests;
  ULONGLONG next = 0;
  for (const AtaCommand& c : commands) {
    if (c.command == kAtaVendorControl) requests.controls.emplace_back(c.features, c.count);
    if (c.command == kAtaVendorWrite && c.features == 1) {
      if (c.lba != next) requests.writeRuns.push_back(c.lba);
      next = c.lba + 512;
    }
  }
  return requests;
}

// Detection by the controller's block (EA mode) into the configuration,
// LLF mode, a reboot into the firmware, banka1, configuration and the four
// tables, LLF init, the whole NAND erased, the reboot into the ROM code,
// then NOR sectors 1-4 erased: the drive comes up in its ROM code next time.
TEST_F(Qc1400WholeSystemReset, DetectsReloadsErasesTheNandThenClearsTheTag) {
  PrepareWholeSystem();
  EXPECT_EQ(Q().StartRomResetFlowWithoutBridge(), 1) << Text();
  // The configuration step sets no text of its own.
  EXPECT_EQ(StepTexts(),
            Numbered({"Switch To Llf Mode  ->   Pass", "Reset Device  -> Pass",
                      "Download banka1  -> Pass", "Load Configure File  -> Pass",
                      "Download FC Table  -> Pass", "Llf Init -> Pass", "Erase nand flash  -> Pass",
                      "Reset Device  -> Pass", "Clear DL Tag and setting in SPI  -> Pass"},
                     1));
  EXPECT_EQ(Operation().m_nStepCount, 15);
  EXPECT_EQ(Finished(), 1);
  const Requests requests = RequestsOf(AtaCommands());
  EXPECT_EQ(requests.controls, (std::vector<std::pair<DWORD, DWORD>>{{0x50, 0xFFFF},
                                                                     {0x04, 1},
                                                                     {0x01, 2},
                                                                     {0x47, 0xFFFF},
                                                                     {0x42, 1},
                                                                     {0x01, 0},
                                                                     {0x00, 1},
                                                                     {0x00, 2},
                                                                     {0x00, 3},
                                                                     {0x00, 4}}));
  EXPECT_EQ(requests.writeRuns, (std::vector<ULONGLONG>{0x80100000, 0x8021F000, 0x8011E000}));
  // What the detection found, in the configuration.
  EXPECT_EQ(Fw("0x000_4_FLASHTYPE"), "0x00018A25");
  EXPECT_EQ(Fw("0x004_4_FlashVendorNum"), "0x041D2010");
  EXPECT_EQ(Fw("0x009_1_CHNum"), "2");
  EXPECT_EQ(Fw("0x00A_1_CENum"), "2");
  EXPECT_EQ(Fw("0x00B_1_BankNum"), "3");
  EXPECT_EQ(Fw("0x00C_4_SYS_BANKMAPPING"), "0x01300106");
  EXPECT_EQ(Fw("0x010_4_FC_DIE_MAPPING_CE0"), "0x05030200");
  EXPECT_EQ(Fw("0x01C_4_FC_DIE_MAPPING_CE3"), "0x0F0E0C0A");
  const std::vector<BYTE> sector = ReadBlocks(0xBFC7FE00);
  EXPECT_EQ(std::count(sector.begin(), sector.end(), BYTE{0xFF}), 512);
  // Every DUT detects again.
  EXPECT_EQ(FlashDetectPending, 1);
}

// A step that fails ends the whole-system chain there: the NAND is not
// erased and the SPI tag stays.
TEST_F(Qc1400WholeSystemReset, AFailedStepEndsTheChain) {
  struct Case {
    const char* name;
    nlohmann::json fault;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      // The read-ID refused: the configuration step fails with no text.
      {"configuration", RefusedVendor(kAtaVendorControl), {}},
      // The init command refused: only logged; its answer never comes.
      {"LLF init",
       RefusedVendor(kAtaVendorControl, 4),
       {"Switch To Llf Mode  ->   Pass", "Reset Device  -> Pass", "Download banka1  -> Pass",
        "Load Configure File  -> Pass", "Download FC Table  -> Pass", "Llf Init -> Timeout"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrepareWholeSystem();
    AddFault(c.fault);
    EXPECT_EQ(Q().StartRomResetFlowWithoutBridge(), 0);
    EXPECT_EQ(StepTexts(), Numbered(c.steps, 1));
    EXPECT_EQ(Finished(), 1);
    ClearFaults();
    const Requests requests = RequestsOf(AtaCommands());
    EXPECT_EQ(std::count(requests.controls.begin(), requests.controls.end(),
                         std::pair<DWORD, DWORD>{0x42, 1}),
              0);
    EXPECT_EQ(WordAt(ReadBlocks(0xBFC7FE00), 0x1FC), 0xAA55AA55u);
  }
}

}  // namespace
}  // namespace qc1300_test
