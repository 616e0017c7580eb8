// The QC1300 edition-A chains on drives as shipped (SPI code running, NOR
// locked), on an AHCI port and behind a USB-SATA bridge: with DL_MODE the
// unlock image releases the NOR before the drive goes back to its ROM code
// and the new SPI code comes in; without it only the LLF part runs. The
// chain runs to its end without a power cycle and posts no device state.
#include <cstdio>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "qc1300_fixture.h"

namespace qc1300_test {
namespace {

class Qc1300Flow : public Qc1300Test {
 protected:
  void SetUp() override {
    Qc1300Test::SetUp();
    spi_ = Bytes(0x1800, 1);
    WriteFile("pkg/QC1300.bin", spi_);
    WriteFile("pkg/banka1_llf.ram", Bytes(0x1000, 2));
    WriteFile("pkg/bank_imem.ram", Bytes(0x600, 3));
    WriteFile("pkg/qc1300A_llf_for_spiwp_unlock.ram", Bytes(0x400, 4));
    for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                              "parser_sequencer_index_table.bin", "seed_table.bin"}) {
      WriteFile(std::string("pkg/") + table, Bytes(0x200, 5));
    }
    WriteProgramFile(L"config.bin", Bytes(0x1000, 6));
    NandFlashConfig::FlashTypeValue = 0x18A25;
  }
  void Configure(bool dlMode) {
    LoadConfig({"[TEST_PARAMETER]", "LLF_INIT_WAIT_TIME=1", "LLF_INIT_TIMEOUT=60",
                "LLF_ALL_TIMEOUT=200", "REBOOT_TIMEOUT=10", dlMode ? "DL_MODE=1" : "DL_MODE=0",
                "LOW_POWER=0x3", "[FW_SECTION]", "0x000_4_FLASHTYPE=0x18A25",
                "0x00C_4_SYS_BANKMAPPING=0x00000101"});
  }
  std::string spi_;
};

const std::vector<std::string> kLlfPart = {
    "Check Flash Type  -> Pass",  "Download banka1  -> Pass", "Load Configure File  -> Pass",
    "Download FC Table  -> Pass", "Llf Init -> Pass",         "Do LLF  -> Pass"};

std::vector<std::string> WithLlfPart(std::vector<std::string> head) {
  head.insert(head.end(), kLlfPart.begin(), kLlfPart.end());
  return head;
}

TEST_F(Qc1300Flow, NormalChainOnEachLink) {
  const std::vector<std::string> eaDownload = WithLlfPart(
      {"Download banka1  -> Pass", "Llf Init -> Pass", "Reset Device  -> Pass",
       "Prepare For Download Spi  -> Pass", "Download Spi  -> Pass", "Set Flash Type  -> Pass",
       "Set LLF Tag  -> Pass", "Reset Device to SPI Code  -> Pass"});
  struct Case {
    const char* name;
    DWORD disk;
    bool dlMode;
    std::vector<std::string> steps;
    int stepCount;
  };
  const Case cases[] = {
      {"AhciDlMode", kAhciFlowDisk, true, eaDownload, 14},
      {"AhciNoDlMode", kAhciFlowDisk, false, kLlfPart, 6},
      {"BridgeDlMode", kBridgeFlowDisk, true, eaDownload, 14},
      {"BridgeNoDlMode", kBridgeFlowDisk, false, kLlfPart, 6},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Configure(each.dlMode);
    Bind(each.disk);
    // As shipped: the SPI code keeps the NOR locked.
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(1));
    (void)Drive().DeviceClose();
    platform::debug::ClearCaptured();
    const BOOL result = Operation().StartOperationWithoutBridge(DEVICE_STATE_IDLE);
    EXPECT_EQ(result, 1) << Narrow(CString(Operation().m_szMessage));
    EXPECT_EQ(StepTexts(), Numbered(each.steps, 0));
    EXPECT_EQ(Operation().m_nStep, static_cast<int>(each.steps.size()));
    EXPECT_EQ(Operation().m_nStepCount, each.stepCount);
    // Behind the bridge each reset disables and enables the bridge once: the
    // bridge shows the drive it had before the reboot until then.
    int toggles = 0;
    for (const std::string& line : Lines()) {
      toggles +=
          line == "MPTestOperation::DisableEnable -> [DUT 0] DisableEnableDevice: 0 success!\n";
    }
    EXPECT_EQ(toggles, each.disk == kBridgeFlowDisk && each.dlMode ? 2 : 0);
    std::vector<UINT> messages;
    for (const auto& post : TakePosts()) {
      if (post.message != WM_UPDATE_PROGRESS && post.message != WM_STEP_END)
        messages.push_back(post.message);
    }
    EXPECT_EQ(messages, std::vector<UINT>{WM_MP_FINISHED});
    if (!each.dlMode) continue;
    // The new SPI image, its settings words and tag.
    const std::vector<BYTE> nor = ReadBlocks(0xBFC40000, 12);
    EXPECT_EQ(std::string(nor.begin(), nor.end()), spi_);
    const std::vector<BYTE> sector = ReadBlocks(0xBFC7FE00);
    EXPECT_EQ(WordAt(sector, 0x1E0), 0x18A25u);
    EXPECT_EQ(WordAt(sector, 0x1E4), 0x101u);
    EXPECT_EQ(WordAt(sector, 0x1E8), 0x3u);
    EXPECT_EQ(WordAt(sector, 0x1FC), 0xAA55AA55u);
  }
}

}  // namespace
}  // namespace qc1300_test
