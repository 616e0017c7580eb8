// The QC1600's chains on the operation object: the whole-system chain's
// three ways (DL_MODE; ROM code with PROGRAM_EFUSE; neither), the ROM-reset
// flow, and a failed step that ends a chain. The normal chain's ways run
// through the program (end-to-end tests).
#include <filesystem>
#include <string>
#include <vector>

#include "Messages.h"
#include "NandFlashConfig.h"
#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

using qc1300_test::Bytes;
using qc1300_test::WordAt;

class Qc1600Chain : public Qc1600Test {
 protected:
  void SetUp() override {
    Qc1600Test::SetUp();
    WriteFile("pkg/QC1600.bin", Bytes(0x1800, 1));
    WriteFile("pkg/banka1_llf.ram", Bytes(0x1000, 2));
    WriteFile("pkg/bank_imem.ram", Bytes(0x600, 3));
    for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                              "parser_sequencer_index_table.bin", "seed_table.bin"}) {
      WriteFile(std::string("pkg/") + table, Bytes(0x200, 5));
    }
    WriteProgramFile(L"config.bin", Bytes(0x1000, 6));
    NandFlashConfig::FlashTypeValue = 0x18A25;
  }
  void Configure(const std::vector<std::string>& parameters) {
    std::vector<std::string> lines = {"[TEST_PARAMETER]", "LLF_INIT_WAIT_TIME=1",
                                      "LLF_INIT_TIMEOUT=60", "LLF_ALL_TIMEOUT=200",
                                      "REBOOT_TIMEOUT=10"};
    lines.insert(lines.end(), parameters.begin(), parameters.end());
    lines.insert(lines.end(),
                 {"[FW_SECTION]", "0x000_4_FLASHTYPE=0x18A25", "0x004_4_FlashVendorNum=0x041D2010",
                  "0x00C_4_SYS_BANKMAPPING=0x00000106"});
    LoadConfig(lines);
  }
  DWORD EfuseWord(int word) {
    DWORD value = 0xDEADBEEF;
    EXPECT_TRUE(Drive().DeviceOpen());
    EXPECT_TRUE(Drive().ReadEfuse(word * 2, &value));
    (void)Drive().DeviceClose();
    return value;
  }
  // The result the chain posted with WM_MP_FINISHED, -1 when none.
  static LPARAM Finished() {
    LPARAM result = -1;
    for (const auto& post : TakePosts()) {
      if (post.message == WM_MP_FINISHED) result = post.lParam;
    }
    return result;
  }
};

const std::vector<std::string> kLlfPart = {
    "Download banka1  -> Pass", "Load Configure File  -> Pass", "Download FC Table  -> Pass",
    "Llf Init -> Pass", "Do LLF  -> Pass"};

std::vector<std::string> WithLlfPart(std::vector<std::string> head) {
  head.insert(head.end(), kLlfPart.begin(), kLlfPart.end());
  return head;
}

// DL_MODE (EA mode): tag, reboot into the ROM code, the SPI part, the
// flash type check. Without it, in the ROM code: with PROGRAM_EFUSE the
// settings and the low-power tag burnt into efuse, without it neither.
TEST_F(Qc1600Chain, WholeSystemChainsWays) {
  const std::string llfMode = "Switch To Llf Mode  ->   Pass";
  const std::string tag = "Set LLF Tag  -> Pass";
  struct Case {
    const char* name;
    DWORD disk;
    std::vector<std::string> parameters;
    std::vector<std::string> steps;
    DWORD efuseFlashType;  // word 2 after the chain
    DWORD efuseWord12;
  };
  const Case cases[] = {
      {"DlMode",
       kChainQc1600Disk,
       {"DL_MODE=1", "LOW_POWER=0x3"},
       WithLlfPart({llfMode, tag, "Reset Device  -> Pass", "Download Spi  -> Pass",
                    "Set Flash Type  -> Pass", tag, "Reset Device to SPI Code  -> Pass",
                    "Check Flash Type  -> Pass"}),
       0,
       0},
      {"RomCodeNeither",
       kRomChainQc1600Disk,
       {"DL_MODE=0", "LOW_POWER=0x3"},
       WithLlfPart({llfMode, tag, "Reset Device  -> Pass"}),
       0,
       0x00010000},
      {"RomCodeProgramEfuse",
       kRomChainQc1600Disk,
       {"DL_MODE=0", "PROGRAM_EFUSE=1", "LOW_POWER=0x3"},
       WithLlfPart({llfMode, tag, "Reset Device  -> Pass", "Set Flash Type  -> Pass",
                    "Set Flash Type  -> Pass"}),
       0x18A25,
       0x0001FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.parameters);
    Bind(c.disk);
    ASSERT_TRUE(Qc1600().IsRunInEaMode(&Qc1600().m_bEaMode));
    platform::debug::ClearCaptured();
    (void)TakePosts();
    EXPECT_EQ(Qc1600().StartMPWholeSystemWithoutBridge(), 1) << Text();
    EXPECT_EQ(StepTexts(), Numbered(c.steps, 0));
    EXPECT_EQ(Qc1600().m_nStepCount, 15);
    EXPECT_EQ(Finished(), 1);
    EXPECT_EQ(EfuseWord(1), c.efuseFlashType);
    EXPECT_EQ(EfuseWord(12), c.efuseWord12);
  }
}

// The ROM-reset flow: a whole system leaves the LLF mode's switch and the
// clear; otherwise the system block is destroyed first. In the ROM code
// there are no tagged words to clear.
TEST_F(Qc1600Chain, RomResetFlow) {
  const std::string clear = "Clear DL Tag and setting in SPI  -> Pass";
  struct Case {
    const char* name;
    int wholeSystem;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"WholeSystem", 1, {"Switch To Llf Mode  ->   Pass", clear}},
      {"NoSystem", 0, {"Clear system block  -> Pass", "Switch To Llf Mode  ->   Pass", clear}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure({"DL_MODE=1"});
    Bind(kRomChainQc1600Disk);
    Qc1600().m_bWholeSystem = c.wholeSystem;
    Qc1600().m_bEaMode = 0;
    platform::debug::ClearCaptured();
    (void)TakePosts();
    EXPECT_EQ(Qc1600().StartRomResetFlowWithoutBridge(), 1) << Text();
    EXPECT_EQ(StepTexts(), Numbered(c.steps, 0));
    EXPECT_EQ(Finished(), 1);
  }
}

// A failed step ends the chain there and posts the result 0; the LLF part
// does not run.
TEST_F(Qc1600Chain, FailedStepEndsTheChain) {
  Configure({"DL_MODE=1", "LOW_POWER=0x3"});
  Bind(kFailingChainQc1600Disk);
  ASSERT_TRUE(Qc1600().IsRunInEaMode(&Qc1600().m_bEaMode));
  std::filesystem::remove(Folder() / "pkg" / "QC1600.bin");
  platform::debug::ClearCaptured();
  (void)TakePosts();
  EXPECT_EQ(Qc1600().StartMPWholeSystemWithoutBridge(), 0);
  EXPECT_EQ(StepTexts(), Numbered({"Switch To Llf Mode  ->   Pass", "Set LLF Tag  -> Pass",
                                   "Reset Device  -> Pass",
                                   "Download Spi  -> Check file(T:\\pkg\\QC1600.bin) fail"},
                                  0));
  EXPECT_EQ(Finished(), 0);
}

}  // namespace
}  // namespace qc1600_test
