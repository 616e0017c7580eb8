// The QC1100 SATA class on its drives, on an AHCI port and behind a
// USB-SATA bridge: the factory's choice, the chains with and without the
// SPI download, the whole-system chain, the temperature check after the
// LLF, the settings writer, and a fault at each step.
#include <algorithm>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "NandFlashConfig.h"
#include "OperationFactory.h"
#include "fast_clock.h"
#include "qc1100_sata_drives.h"
#include "qc1100_sata_fixture.h"
#include "sim/drive_model.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

TEST_F(Qc1100SataTest, TheFactoryGivesCodeOneTheQc1100SataClass) {
  platform::debug::ClearCaptured();
  const auto object = NewOperationObject(1, 0);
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
  int steps;  // m_nStep at the end
};

// Both links, with and without the SPI download: the chain runs to its end
// without a power cycle and posts no device state. Each case starts with no
// flash type in the SPI settings: the chain with the download writes it,
// the one without finds it in efuse. Behind the bridge the drive's reboots
// take only the disk away: the bridge stays on its hub port, and the SPI
// reset finds the disk back under it.
TEST_F(Qc1100SataTest, TheNormalChainOnEachLink) {
  // The drives come back from their reboots within rounds that are
  // counted, never timed from above.
  const test_support::FastClock fast(1000.0);
  const std::vector<std::string> llfPhase = {
      "Check Flash Type  -> Pass", "Download banka1  -> Pass", "Load Configure File  -> Pass",
      "Llf Init -> Pass", "Do LLF  -> Pass"};
  std::vector<std::string> dlChain =
      Numbered(0, {"Reset Device to ROM Code  -> Pass", "Download Spi  -> Pass",
                   "Set Flash Type  -> Pass", "Reset Device to SPI Code  -> Pass"});
  for (const std::string& t : Numbered(4, llfPhase)) dlChain.push_back(t);
  const ChainCase cases[] = {
      {"AhciDlMode", kQc1100SataDisk, true, dlChain, 9},
      {"AhciNoDlMode", kQc1100SataDisk, false, Numbered(0, llfPhase), 5},
      {"UsbDlMode", kQc1100UsbDisk, true, dlChain, 9},
      {"UsbNoDlMode", kQc1100UsbDisk, false, Numbered(0, llfPhase), 5},
  };
  for (const ChainCase& each : cases) {
    SCOPED_TRACE(each.name);
    Configure({each.dlMode ? "DL_MODE=1" : "DL_MODE=0"});
    BindSata(each.disk);
    SetSettingsWord(0x1E0, 0xFFFFFFFF);
    MPTestOperationQC1100Sata& flow = BindSataFlow(each.disk);
    flow.m_nStepCount = 7;  // left by an earlier run
    const DEVINST parent = Drive().m_parentInst;
    const DEVINST disk = Drive().m_devInst;
    const BOOL result = flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE);
    EXPECT_EQ(result, 1) << Text(flow);
    EXPECT_EQ(StepTexts(), each.texts);
    EXPECT_EQ(flow.m_nStep, each.steps);
    // Without DL_MODE the step count stays as it was.
    EXPECT_EQ(flow.m_nStepCount, each.dlMode ? 9 : 7);
    // The drive's parent (its port's controller, or the bridge) stays; the
    // disk came back as a new node after each reboot.
    EXPECT_EQ(Drive().m_parentInst, parent);
    EXPECT_EQ(Drive().m_devInst != disk, each.dlMode);
    EXPECT_EQ(Drive().m_devInst, DiskInstance(each.disk));
    // Only the ROM reset behind the bridge goes through the reboot step;
    // the port's resets and the SPI reset send the reboot on their own.
    EXPECT_EQ(Logged("MPTestOperation::RebootDevice -> [DUT 0] device mode: 0\n"),
              each.dlMode && each.disk == kQc1100UsbDisk);
    EXPECT_FALSE(Logged("MPTestOperation::RebootDevice -> [DUT 0] device mode: 1\n"));
    // Each reset names the code the drive comes back in: ROM, then SPI.
    EXPECT_EQ(ControlParameters(kRebootSub),
              each.dlMode ? (std::vector<DWORD>{0, 1}) : std::vector<DWORD>());
    EXPECT_EQ(Logged("MPTestOperation::GetFlashTypeFromEfuse -> [DUT 0] Get flash type from "
                     "efuse: 0x00018a25\n"),
              !each.dlMode);
    const auto posts = TakePosts();
    EXPECT_EQ(FlowPosts(posts), std::vector<std::string>{"finished 0 1"});
    EXPECT_EQ(ProgressPosts(posts).back(), 100);
    // The settings words the SPI phase wrote, and the download tag.
    const std::vector<BYTE> sector = SettingsSector();
    EXPECT_EQ(WordAt(sector, 0x1E0), each.dlMode ? 0x18A25u : 0xFFFFFFFFu);
    if (each.dlMode) {
      EXPECT_EQ(WordAt(sector, 0x1EC), flow.m_nMappingValue);
    }
    EXPECT_EQ(WordAt(sector, 0x1FC), kDownloadTag);
  }
}

// An edition C controller in EA mode has its SPI unlocked and LLF mode set
// before it goes back to its ROM code: eleven steps.
TEST_F(Qc1100SataTest, AnEditionCControllerUnlocksItsSpiFirst) {
  Configure({"DL_MODE=1"});
  BindSata(kQc1100EditionCDisk);
  SetSettingsWord(0x1E0, 0xFFFFFFFF);
  MPTestOperationQC1100Sata& flow = BindSataFlow(kQc1100EditionCDisk);
  EXPECT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1) << Text(flow);
  EXPECT_EQ(StepTexts(),
            Numbered(0, {"Download banka1  -> Pass", "Switch To Llf Mode  ->   Pass",
                         "Reset Device to ROM Code  -> Pass", "Download Spi  -> Pass",
                         "Set Flash Type  -> Pass", "Reset Device to SPI Code  -> Pass",
                         "Check Flash Type  -> Pass", "Download banka1  -> Pass",
                         "Load Configure File  -> Pass", "Llf Init -> Pass", "Do LLF  -> Pass"}));
  EXPECT_EQ(flow.m_nStepCount, 11);
  EXPECT_EQ(flow.m_nStep, 11);
  EXPECT_TRUE(
      Logged("MPTestOperation::DownloadBanka1ForUnlockSpi -> [DUT 0] File path: "
             "T:\\pkg\\unlock_spi_0.ram\n"));
  EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"finished 0 1"});
  EXPECT_EQ(WordAt(SettingsSector(), 0x1E0), 0x18A25u);
}

struct WholeSystemCase {
  const char* name;
  DWORD disk;
  const char* model;  // the drive's model: its AHCI controller or its bridge
  bool dlMode;
  std::vector<std::string> head;  // the steps before the LLF phase
};

// A drive whose NAND holds a whole system runs its full firmware and shows
// its full size, so the flow takes the whole-system chain from idle: it
// clears the partitions, formats the NAND under the running firmware and
// erases it, with DL_MODE puts new SPI code and its settings in, resets the
// drive and runs the LLF phase. The LLF puts a system back, which the drive
// runs after its next power cycle; the SPI download leaves no download tag,
// so each drive runs its chain without DL_MODE first.
TEST_F(Qc1100SataTest, TheWholeSystemChainFromIdleOnEachLink) {
  // The drives come back from their reboots within rounds that are
  // counted, never timed from above.
  const test_support::FastClock fast(1000.0);
  const std::vector<std::string> start = {
      "Clear Partition  -> Pass", "Switch To Llf Mode  ->   Pass", "Load Configure File  -> Pass",
      "Llf Init -> Pass", "Erase nand flash  -> Pass"};
  std::vector<std::string> withSpi = start;
  for (const char* each :
       {"Reset Device to ROM Code  -> Pass", "Download Spi  -> Pass", "Set Flash Type  -> Pass"}) {
    withSpi.push_back(each);
  }
  const std::vector<std::string> tail = {"Reset Device  -> Pass",    "Check Flash Type  -> Pass",
                                         "Download banka1  -> Pass", "Load Configure File  -> Pass",
                                         "Llf Init -> Pass",         "Do LLF  -> Pass"};
  const WholeSystemCase cases[] = {
      {"AhciNoDlMode", kQc1100WholeSystemDisk, "ahci43", false, start},
      {"AhciDlMode", kQc1100WholeSystemDisk, "ahci43", true, withSpi},
      {"UsbNoDlMode", kQc1100WholeSystemUsbDisk, "usb43.port1", false, start},
      {"UsbDlMode", kQc1100WholeSystemUsbDisk, "usb43.port1", true, withSpi},
  };
  for (const WholeSystemCase& each : cases) {
    SCOPED_TRACE(each.name);
    sim::DriveModel* model = sim::Machine::Current().Model(each.model);
    ASSERT_NE(model, nullptr);
    model->PowerCycle();
    Configure({each.dlMode ? "DL_MODE=1" : "DL_MODE=0"});
    MPTestOperationQC1100Sata& flow = BindSataFlow(each.disk);
    EXPECT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1) << Text(flow);
    EXPECT_EQ(flow.m_bWholeSystem, 1);
    EXPECT_TRUE(Logged("MPTestOperation::IsDeviceWholeSystem -> [DUT 0] Get device capacity: " +
                       std::to_string(test_support::kQc1100SataWholeSectors * 512) + "\n"));
    std::vector<std::string> texts = each.head;
    texts.insert(texts.end(), tail.begin(), tail.end());
    EXPECT_EQ(StepTexts(), Numbered(0, texts));
    EXPECT_EQ(flow.m_nStepCount, each.dlMode ? 14 : 11);
    EXPECT_EQ(flow.m_nStep, static_cast<int>(texts.size()));
    // The first LLF init waits a third of the setting (1 s), the second all
    // of it.
    EXPECT_TRUE(
        Logged("MPTestOperationQC1100Sata::LlfInitWithoutHub -> [DUT 0] waitTime: 333, "
               "timeout: 60000\n"));
    EXPECT_TRUE(
        Logged("MPTestOperationQC1100Sata::LlfInitWithoutHub -> [DUT 0] waitTime: 1000, "
               "timeout: 60000\n"));
    EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"finished 0 1"});
    // The erase takes the whole NAND; the drive goes back to its ROM code
    // for the download, then reboots as at power-on.
    EXPECT_EQ(ControlParameters(kEraseNandSub), std::vector<DWORD>{1});
    EXPECT_EQ(ControlParameters(kRebootSub),
              each.dlMode ? (std::vector<DWORD>{0, 2}) : (std::vector<DWORD>{2}));
  }
}

struct RomResetCase {
  const char* name;
  DWORD disk;
  bool wholeSystem;
  std::vector<std::string> texts;
  int stepCount;              // 7 where the flow keeps the count it found
  std::vector<DWORD> erases;  // the erases' modes
};

// The ROM-reset flows end with the ROM-reset word cleared in the NOR, so
// that the next power-on starts the ROM code: a whole-system drive first
// formats and erases its NAND, an edition C controller unlocks its SPI.
TEST_F(Qc1100SataTest, TheRomResetFlowsClearTheRomResetWord) {
  const RomResetCase cases[] = {
      {"WholeSystem",
       kQc1100SataDisk,
       true,
       Numbered(
           0, {"Switch To Llf Mode  ->   Pass", "Load Configure File  -> Pass", "Llf Init -> Pass",
               "Erase nand flash  -> Pass", "Reset Device to ROM Code  -> Pass"}),
       5,
       {1}},
      {"EditionC",
       kQc1100EditionCDisk,
       false,
       Numbered(0, {"Download banka1  -> Pass", "Switch To Llf Mode  ->   Pass",
                    "Reset Device to ROM Code  -> Pass"}),
       3,
       {}},
      {"EditionA",
       kQc1100SataDisk,
       false,
       Numbered(0, {"Reset Device to ROM Code  -> Pass"}),
       7,
       {}},
  };
  for (const RomResetCase& each : cases) {
    SCOPED_TRACE(each.name);
    MPTestOperationQC1100Sata& flow = BindSataFlow(each.disk);
    flow.m_nStepCount = 7;
    flow.m_bWholeSystem = each.wholeSystem ? 1 : 0;
    flow.m_bEaMode = 1;
    EXPECT_EQ(flow.StartRomResetFlow(), 1) << Text(flow);
    EXPECT_EQ(StepTexts(), each.texts);
    EXPECT_EQ(flow.m_nStepCount, each.stepCount);
    EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"finished 0 1"});
    EXPECT_EQ(ControlParameters(kEraseNandSub), each.erases);
    EXPECT_EQ(WordAt(SettingsSector(), 0x1FC), 0u);
    SetSettingsWord(0x1FC, kDownloadTag);
  }
}

// Bound with a bridge, the LLF init closes the drive after the init command
// and opens it again for the polls: the chain without the download runs
// through it on the bridge's drive.
TEST_F(Qc1100SataTest, TheLlfInitWithHubPollsOnAReopenedDrive) {
  Configure({"DL_MODE=0"});
  MPTestOperationQC1100Sata& flow = BindSataFlow(kQc1100UsbDisk);
  flow.m_bWithBridge = 1;
  ASSERT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1) << Text(flow);
  EXPECT_EQ(StepTexts()[3], "-- Step 03 -- Llf Init -> Pass");
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1100Sata::LlfInitWithHub -> [DUT 0] waitTime: 1000, timeout: 60000\n"));
  EXPECT_FALSE(Logged(
      "MPTestOperationQC1100Sata::LlfInitWithoutHub -> [DUT 0] waitTime: 1000, timeout: 60000\n"));
  // The init command, then the polls of its response, then the bank image
  // of the LLF run.
  const std::vector<VendorCommand> commands = VendorCommands();
  const auto init = std::find_if(commands.begin(), commands.end(),
                                 [](const VendorCommand& c) { return IsControl(c, 0x47); });
  ASSERT_NE(init, commands.end());
  const auto polled = std::find_if_not(init + 1, commands.end(), IsLlfResponseRead);
  EXPECT_GE(polled - init, 2);
  ASSERT_NE(polled, commands.end());
  EXPECT_EQ(polled->opcode, 0xFBu);
  EXPECT_EQ(polled->cdw12, 0x100000u);
}

// A refused LLF init is only noted, on either form of the init: the
// response polled next decides the step, here the one of the init before.
TEST_F(Qc1100SataTest, ARefusedLlfInitIsLoggedAndPolledOn) {
  const struct {
    BOOL withHub;
    const char* line;
  } cases[] = {
      {0, "MPTestOperationQC1100Sata::LlfInitWithoutHub -> [DUT 0] Llf init fail\n"},
      {1, "MPTestOperationQC1100Sata::LlfInitWithHub -> [DUT 0] Llf init fail\n"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.withHub);
    MPTestOperationQC1100Sata& flow = BindSataFlow(kQc1100SataDisk);
    flow.m_bWithBridge = each.withHub;
    ASSERT_EQ(flow.LlfInit(0, 60000), 1) << Text(flow);
    ArmFault(Refused("0xFC"));
    Mark();
    const BOOL result = flow.LlfInit(0, 60000);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Text(flow), "-- Step 00 -- Llf Init -> Pass");
    EXPECT_TRUE(Logged(each.line));
    const std::vector<VendorCommand> commands = VendorCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_TRUE(IsControl(commands.front(), 0x47));
    EXPECT_FALSE(commands.front().ok);
    EXPECT_TRUE(IsLlfResponseRead(commands[1]));
  }
}

// A drive bound with a bridge has no bridge form of the reset, the SPI
// reset or the rescan: each answers FALSE and touches nothing. The ROM
// reset takes its bridge form, which needs the hub port a drive on an AHCI
// port does not have.
TEST_F(Qc1100SataTest, ABridgeBindingAnswersFalseWhereTheDriveHasNoBridgeForm) {
  struct Case {
    const char* name;
    BOOL (*run)(MPTestOperationQC1100Sata&);
    const char* text;
  };
  const Case cases[] = {
      {"ResetDevice", [](MPTestOperationQC1100Sata& f) { return f.ResetDevice(2); }, ""},
      {"SpiReset", [](MPTestOperationQC1100Sata& f) { return f.ResetDeviceToSpiCode(); }, ""},
      {"Rescan", [](MPTestOperationQC1100Sata& f) { return f.RescanDevice(); }, ""},
      {"RomReset", [](MPTestOperationQC1100Sata& f) { return f.ResetDeviceToRomCode(); },
       "-- Step 00 -- Reset Device to ROM Code  -> Device reboot fail"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    MPTestOperationQC1100Sata& flow = BindSataFlow(kQc1100SataDisk);
    flow.m_bWithBridge = 1;
    const DEVINST disk = Drive().m_devInst;
    EXPECT_EQ(each.run(flow), 0);
    EXPECT_EQ(Text(flow), each.text);
    // No reboot reached the drive; it stays where it was.
    for (const VendorCommand& command : VendorCommands()) EXPECT_NE(command.opcode, 0xFCu);
    EXPECT_EQ(Drive().m_devInst, disk);
  }
}

TEST_F(Qc1100SataTest, AControllerAboveTheLimitAfterAGoodLlfFailsTheChain) {
  for (const SataLink& link : kSataLinks) {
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
