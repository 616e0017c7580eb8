// The QC1100 SATA class on its drives, on an AHCI port and behind a
// USB-SATA bridge: the factory's choice, the chains with and without the
// SPI download, the whole-system chain, the temperature check after the
// LLF, the settings writer, and a fault at each step.
#include <string>
#include <vector>

#include "DeviceState.h"
#include "NandFlashConfig.h"
#include "OperationFactory.h"
#include "flow_fixture.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

std::string Text(const MPTestOperation& operation) {
  return platform::ToUtf8(operation.m_szMessage);
}

struct Link {
  const char* name;
  DWORD disk;
};
constexpr Link kLinks[] = {{"AhciPort", kQc1100SataDisk}, {"UsbSataBridge", kQc1100UsbDisk}};

class Qc1100SataTest : public FlowTest {
 protected:
  // The 512-byte settings sector as the drive's SPI window shows it.
  std::vector<BYTE> SettingsSector() {
    std::vector<BYTE> block(512);
    EXPECT_TRUE(Drive().DeviceOpen());
    EXPECT_TRUE(Drive().DeviceReadBlk(0xBFC7FE00, 1, 512, block.data()));
    (void)Drive().DeviceClose();
    return block;
  }
  static DWORD WordAt(const std::vector<BYTE>& block, std::size_t offset) {
    return static_cast<DWORD>(block[offset]) | (static_cast<DWORD>(block[offset + 1]) << 8) |
           (static_cast<DWORD>(block[offset + 2]) << 16) |
           (static_cast<DWORD>(block[offset + 3]) << 24);
  }
  // The flash type word a download's settings step leaves on the disk: the
  // chains without the download check it (the drive's efuse gives none on
  // this route). Each test that needs it writes it, so that none depends on
  // the cases run before it.
  void LeaveFlashType(DWORD disk) {
    MPTestOperationQC1100Sata& flow = BindSataFlow(disk);
    flow.m_bProgramEfuse = 0;
    ASSERT_EQ(flow.WriteSettingToSip(), 1) << Text(flow);
    platform::debug::ClearCaptured();
    (void)TakePosts();
  }
  // The step texts the flow logged, in order.
  static std::vector<std::string> StepTexts() {
    std::vector<std::string> texts;
    const std::string prefix = "MPTestOperation::SetDeviceInfo -> [Dut 0] ";
    for (const std::string& text : Lines()) {
      if (text.rfind(prefix, 0) == 0)
        texts.push_back(text.substr(prefix.size(), text.size() - prefix.size() - 1));
    }
    return texts;
  }
};

TEST_F(Qc1100SataTest, TheFactoryGivesCodeOneTheQc1100SataClass) {
  bool built = false;
  platform::debug::ClearCaptured();
  const auto object = NewOperationObject(1, 0, &built);
  EXPECT_TRUE(built);
  const auto* sata = dynamic_cast<const MPTestOperationQC1100Sata*>(object.get());
  ASSERT_NE(sata, nullptr);
  EXPECT_EQ(sata->m_strFwFileName, L"QC1100.bin");
  EXPECT_EQ(sata->m_strBankImageName, L"sata_bank_dram_pm.ram");
  EXPECT_EQ(sata->m_dwConfigAddress, 0x8021F000u);
  EXPECT_EQ(sata->m_dwBanka1Address, 0x80100000u);
  EXPECT_EQ(sata->m_dwBankImageAddress, 0x100000u);
  EXPECT_EQ(sata->m_dwLlfRespStateAddress, 0xAFF03850u);
  EXPECT_EQ(sata->m_dwFlashIdAddress, 0xAFF03860u);
  EXPECT_EQ(sata->m_dwFailInfoCountAddress, 0xAFF0385Cu);
  EXPECT_EQ(sata->m_dwFailInfoAddress, 0xAFF03860u);
  EXPECT_EQ(sata->m_dwFcTableAddress, 0u);
  EXPECT_TRUE(Logged("MPTestOperationQC1100Sata::MPTestOperationQC1100Sata -> \n"));
  EXPECT_STREQ(OperationClassName(1, 0), L"MPTestOperationQC1100Sata");
}

struct ChainCase {
  const char* name;
  DWORD disk;
  bool dlMode;
  std::vector<std::string> texts;
  BOOL result;
  int steps;  // m_nStep at the end
};

// Both links, with and without the SPI download: the chain runs to its end
// without a power cycle and posts no device state. The chain without the
// download checks the flash type the download before it wrote. Behind the bridge the
// SPI reset looks for the drive under the bridge node it had before the
// reboot, which the bridge's re-enumeration has replaced.
TEST_F(Qc1100SataTest, TheNormalChainOnEachLink) {
  const std::vector<std::string> dlHead = {"-- Step 00 -- Reset Device to ROM Code  -> Pass",
                                           "-- Step 01 -- Download Spi  -> Pass",
                                           "-- Step 02 -- Set Flash Type  -> Pass"};
  const std::vector<std::string> llfPhase = {
      "Check Flash Type  -> Pass", "Download banka1  -> Pass", "Load Configure File  -> Pass",
      "Llf Init -> Pass", "Do LLF  -> Pass"};
  auto numbered = [&](int first) {
    std::vector<std::string> texts;
    char title[32];
    for (const std::string& each : llfPhase) {
      std::snprintf(title, sizeof title, "-- Step %02d -- ", first++);
      texts.push_back(title + each);
    }
    return texts;
  };
  std::vector<std::string> ahciDl = dlHead;
  ahciDl.push_back("-- Step 03 -- Reset Device to SPI Code  -> Pass");
  for (const std::string& t : numbered(4)) ahciDl.push_back(t);
  std::vector<std::string> usbDl = dlHead;
  usbDl.push_back("-- Step 03 -- Reset Device to SPI Code  -> Rescan bridge and device fail");
  const ChainCase cases[] = {
      {"AhciDlMode", kQc1100SataDisk, true, ahciDl, 1, 9},
      {"AhciNoDlMode", kQc1100SataDisk, false, numbered(0), 1, 5},
      {"UsbDlMode", kQc1100UsbDisk, true, usbDl, 0, 3},
      {"UsbNoDlMode", kQc1100UsbDisk, false, numbered(0), 1, 5},
  };
  for (const ChainCase& each : cases) {
    SCOPED_TRACE(each.name);
    Configure({each.dlMode ? "DL_MODE=1" : "DL_MODE=0"});
    MPTestOperationQC1100Sata& flow = BindSataFlow(each.disk);
    flow.m_nStepCount = 7;  // left by an earlier run
    const BOOL result = flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE);
    EXPECT_EQ(result, each.result) << Text(flow);
    EXPECT_EQ(StepTexts(), each.texts);
    EXPECT_EQ(flow.m_nStep, each.steps);
    // Without DL_MODE the step count stays as it was.
    EXPECT_EQ(flow.m_nStepCount, each.dlMode ? 9 : 7);
    const auto posts = TakePosts();
    EXPECT_EQ(FlowPosts(posts),
              std::vector<std::string>{"finished 0 " + std::to_string(each.result)});
    EXPECT_EQ(ProgressPosts(posts).back(), each.result ? 100 : 33);
    if (!each.result) continue;
    // The settings words the SPI phase wrote, and the download tag.
    const std::vector<BYTE> sector = SettingsSector();
    if (each.dlMode) {
      EXPECT_EQ(WordAt(sector, 0x1E0), 0x18A25u);
      EXPECT_EQ(WordAt(sector, 0x1EC), flow.m_nMappingValue);
    }
    EXPECT_EQ(WordAt(sector, 0x1FC), 0xAA55AA55u);
  }
}

TEST_F(Qc1100SataTest, AControllerAboveTheLimitAfterAGoodLlfFailsTheChain) {
  for (const Link& link : kLinks) {
    SCOPED_TRACE(link.name);
    LeaveFlashType(link.disk);
    Configure({"DL_MODE=0", "TEMPERATURE_LIMIT=39.5"});
    MPTestOperationQC1100Sata& flow = BindSataFlow(link.disk);
    EXPECT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 0);
    EXPECT_EQ(Text(flow), "-- Step 04 -- Do LLF  -> Something wrong with controller");
    EXPECT_TRUE(
        Logged("MPTestOperationQC1100Sata::CheckDeviceTemp -> Temperature data: "
               "0x00050000, temperature: 40.000000\n"));
    EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"finished 0 0"});
  }
}

TEST_F(Qc1100SataTest, TheWholeSystemChainFromStateFourRunsTheFiveTailSteps) {
  LeaveFlashType(kQc1100SataDisk);
  Configure({"DL_MODE=1"});
  MPTestOperationQC1100Sata& flow = BindSataFlow(kQc1100SataDisk);
  flow.m_nStartState = DEVICE_STATE_SPI_DONE;
  flow.m_bWholeSystem = 1;
  EXPECT_EQ(flow.StartMPWithoutBridge(), 1) << Text(flow);
  EXPECT_EQ(flow.m_nStepCount, 5);
  EXPECT_EQ(flow.m_nStep, 5);
  EXPECT_EQ(StepTexts().front(), "-- Step 00 -- Check Flash Type  -> Pass");
  EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"finished 0 1"});
}

struct TemperatureCase {
  DWORD raw;
  double limit;
  BOOL result;
  const char* logged;
};

// The sensor word in unsigned 32-bit steps, then a double: 0x80000000 wraps
// to 0 degrees on the way.
TEST_F(Qc1100SataTest, TheTemperatureAgainstTheLimit) {
  const TemperatureCase cases[] = {
      {0x0000A000, 75.0, 1, "0x0000a000, temperature: 5.000000"},
      {0x00096000, 75.0, 1, "0x00096000, temperature: 75.000000"},
      {0x00096008, 75.0, 0, "0x00096008, temperature: 75.000900"},
      {0x000A0000, 75.0, 0, "0x000a0000, temperature: 80.000000"},
      {0x000A0000, 80.0, 1, "0x000a0000, temperature: 80.000000"},
      {0x80000000, 75.0, 1, "0x80000000, temperature: 0.000000"},
  };
  for (const TemperatureCase& each : cases) {
    SCOPED_TRACE(each.logged);
    MPTestOperationQC1100Sata& flow = BindFlow<MPTestOperationQC1100Sata>(kFlowDrive);
    ControllerOf(kFlowDrive).SetThermalSensor(each.raw);
    flow.m_dTemperatureLimit = each.limit;
    EXPECT_EQ(flow.CheckDeviceTemp(), each.result);
    EXPECT_TRUE(Logged(std::string("MPTestOperationQC1100Sata::CheckDeviceTemp -> Temperature "
                                   "data: ") +
                       each.logged + "\n"));
  }
  ControllerOf(kFlowDrive).SetThermalSensor(0x50000);
}

TEST_F(Qc1100SataTest, TheSettingsWriterWritesTypeAndMappingOnly) {
  MPTestOperationQC1100Sata& flow = BindSataFlow(kQc1100SataDisk);
  flow.m_nMappingValue = 0x00C0FFEE;
  flow.m_bProgramEfuse = 1;
  ASSERT_EQ(flow.WriteSettingToSip(), 1);
  EXPECT_EQ(Text(flow), "-- Step 00 -- Set Flash Type  -> Pass");
  EXPECT_TRUE(
      Logged("MPTestOperationQC1100Sata::WriteSettingToSip -> [DUT 0] Write flash type "
             "skipped\n"));
  const std::vector<BYTE> sector = SettingsSector();
  EXPECT_EQ(WordAt(sector, 0x1E0), 0xFFFFFFFFu);
  EXPECT_EQ(WordAt(sector, 0x1EC), 0x00C0FFEEu);
  EXPECT_TRUE(TakePosts().empty());
}

}  // namespace
}  // namespace drive_test
