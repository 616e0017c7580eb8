// The QC1400's ROM reset (no flow starts it): back to LLF mode, after a
// reset when the SPI code runs, then the SPI tag and settings cleared; one
// result posted; a failed step ends the chain.
#include <string>
#include <vector>

#include "Messages.h"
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
       kEaDisk,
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

}  // namespace
}  // namespace qc1300_test
