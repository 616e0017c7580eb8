// The QC1100 NVMe class: its addresses and files, the factory's choice of
// it, and its own LLF mode, resets, rescans and LLF init on a drive.
#include <string>
#include <vector>

#include "DeviceState.h"
#include "OperationFactory.h"
#include "flow_fixture.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

// Converts the flow's wide m_szMessage to UTF-8, so the result text can be compared with narrow
// string literals.
std::string Text(const MPTestOperation& operation) {
  return platform::ToUtf8(operation.m_szMessage);
}

// Code 0 and the codes 10, -1 and 255 must all yield this class, so the factory's choice covers
// zero and values outside any listed code.
TEST_F(FlowTest, TheFactoryGivesCodeZeroAndUnknownCodesTheQc1100NvmeClass) {
  for (const int code : {0, 10, -1, 255}) {
    // Clearing the captured log on each round ties the constructor line checked below to this
    // round's object, not to an earlier one.
    platform::debug::ClearCaptured();
    const auto object = NewOperationObject(code, 0);
    // A null cast means the factory built some other class; the assertion then stops the test and
    // prints the code that caused it.
    const auto* qc1100 = dynamic_cast<const MPTestOperationQC1100Nvme*>(object.get());
    ASSERT_NE(qc1100, nullptr) << code;
    EXPECT_EQ(qc1100->m_strFwFileName, L"QC1100.bin");
    EXPECT_EQ(qc1100->m_strBankImageName, L"nvme_bank_dram_pm.ram");
    EXPECT_EQ(qc1100->m_dwConfigAddress, 0x8021F000u);
    EXPECT_EQ(qc1100->m_dwBanka1Address, 0x80100000u);
    EXPECT_EQ(qc1100->m_dwBankImageAddress, 0x100000u);
    EXPECT_EQ(qc1100->m_dwLlfRespStateAddress, 0xAFF03850u);
    // The flash ID address and the fail info address below are both pinned to the same value,
    // 0xAFF03860.
    EXPECT_EQ(qc1100->m_dwFlashIdAddress, 0xAFF03860u);
    EXPECT_EQ(qc1100->m_dwFailInfoCountAddress, 0xAFF0385Cu);
    EXPECT_EQ(qc1100->m_dwFailInfoAddress, 0xAFF03860u);
    // These three addresses are expected to stay zero for this class.
    EXPECT_EQ(qc1100->m_dwFcTableAddress, 0u);
    EXPECT_EQ(qc1100->m_dwLlfParamAddress, 0u);
    EXPECT_EQ(qc1100->m_dwSpiStagingAddress, 0u);
    EXPECT_TRUE(Logged("MPTestOperationQC1100Nvme::MPTestOperationQC1100Nvme -> \n"));
  }
}

TEST_F(FlowTest, SwitchToLlfModeSetsTheModeWithoutBeginningAStep) {
  MPTestOperationQC1100Nvme& flow = BindFlow(kFullDrive);
  // Returns 1 and leaves the text at Step 00, since the switch does not count as a step.
  ASSERT_EQ(flow.SwitchToLlfMode(), 1);
  EXPECT_EQ(Text(flow), "-- Step 00 -- Switch To Llf Mode  ->   Pass");
  // Exactly one vendor command is sent: control 0x04 with parameter 1.
  const auto commands = VendorCommands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(IsControl(commands[0], 0x04));
  EXPECT_EQ(commands[0].parameter, 1u);
  // No message is posted to the window for the switch.
  EXPECT_TRUE(TakePosts().empty());
  // Power-cycles the controller after the checks, so the drive does not stay in the mode just set.
  ControllerOf(kFullDrive).PowerCycle();
}

TEST_F(FlowTest, TheRomResetWritesTheResetWordOnlyInEaMode) {
  // SetBoot's second argument picks an EA boot and its third a system on the NAND; this drive
  // boots in EA mode with no system.
  SetBoot(kEaDrive, true, false);
  MPTestOperationQC1100Nvme& ea = BindFlow(kEaDrive);
  ASSERT_EQ(ea.ResetDeviceToRomCode(), 1);
  EXPECT_EQ(Text(ea), "-- Step 00 -- Reset Device to ROM Code  -> Pass");
  // The four bytes at 0xA003FFFC read back as zero: the reset word written in EA mode.
  EXPECT_EQ(Memory(0xA003FFFC, 4), std::vector<BYTE>(4, 0));
  // A drive booted outside EA mode still makes the reset a pass, but with its own "Already in rom
  // mode" text.
  SetBoot(kRomDrive, false, false);
  MPTestOperationQC1100Nvme& rom = BindFlow(kRomDrive);
  ASSERT_EQ(rom.ResetDeviceToRomCode(), 1);
  EXPECT_EQ(Text(rom), "-- Step 00 -- Reset Device to ROM Code  -> Already in rom mode");
  // The mode register is read, nothing written.
  for (const VendorCommand& c : VendorCommands()) EXPECT_NE(c.opcode, 0xFBu);
  // Puts the EA drive back to an EA boot, because the reset above left it set for the ROM code.
  SetBoot(kEaDrive, true, false);
}

}  // namespace
}  // namespace drive_test

namespace drive_test {
namespace {

TEST_F(FlowTest, LlfInitSettlesThreeSecondsWhateverTheWaitThenPolls) {
  SetBoot(kFlowDrive, true, false);
  MPTestOperationQC1100Nvme& flow = BindFlow(kFlowDrive);
  // waitTime is 30000 and timeout is 60000, as the log line below records.
  ASSERT_EQ(flow.LlfInit(30000, 60000), 1);
  EXPECT_EQ(platform::ToUtf8(flow.m_szMessage), "-- Step 00 -- Llf Init -> Pass");
  EXPECT_TRUE(Logged("MPTestOperationQC1100Nvme::LlfInit -> waitTime: 30000, timeout: 60000\n"));
  const auto commands = VendorCommands();
  ASSERT_FALSE(commands.empty());
  // The init is the first vendor command: control 0x47 with parameter 0xFFFF.
  EXPECT_TRUE(IsControl(commands.front(), 0x47));
  EXPECT_EQ(commands.front().parameter, 0xFFFFu);
  // The first response read comes 3 s and one poll interval after the init,
  // not after the 30 s wait.
  ULONGLONG firstRead = 0;
  // Takes the millisecond timestamp of the first LLF response read; any later reads are the
  // following polls.
  for (const VendorCommand& c : commands) {
    if (IsLlfResponseRead(c)) {
      firstRead = c.ms;
      break;
    }
  }
  // Zero would mean no response read was found, because the loop leaves firstRead at 0 in that
  // case.
  ASSERT_NE(firstRead, 0u);
  // The read must come at least 5000 ms after the init (the 3000 ms settle plus a poll interval)
  // and under 30000 ms, so the 30 s waitTime was not slept before polling began.
  EXPECT_GE(firstRead - commands.front().ms, 5000u);
  EXPECT_LT(firstRead - commands.front().ms, 30000u);
}

TEST_F(FlowTest, LlfInitThatCannotOpenTheDriveBeginsNoStep) {
  MPTestOperationQC1100Nvme& flow = BindFlow(kFlowDrive);
  // With no device instance, the drive cannot be opened.
  Drive().m_devInst = 0;
  // Returns 0 with the text still at Step 00, since a failed open begins no step.
  EXPECT_EQ(flow.LlfInit(0, 60000), 0);
  EXPECT_EQ(platform::ToUtf8(flow.m_szMessage), "-- Step 00 -- Llf Init -> Open device fail");
  // Nothing is posted, so the window sees neither a state nor progress for this failure.
  EXPECT_TRUE(TakePosts().empty());
}

TEST_F(FlowTest, ResetDeviceRebootsInModeTwoAndFindsTheDriveAgain) {
  // Short timeouts keep each reboot and rescan in the loop brief.
  Configure({"REBOOT_TIMEOUT=10", "RESET_DEVICE_TIMEOUT=1", "START_TIME=1"});
  // Modes 0, 1 and 2 all lead to the same reboot, so the argument does not choose the reboot mode.
  for (const int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    MPTestOperationQC1100Nvme& flow = BindFlow(kFullDrive);
    // Saved so the check below can show that the drive comes back under a new instance.
    const DEVINST before = Drive().m_devInst;
    ASSERT_EQ(flow.ResetDevice(mode), 1);
    EXPECT_EQ(platform::ToUtf8(flow.m_szMessage), "-- Step 00 -- Reset Device  -> Pass");
    // Whatever mode is passed, the reboot logs device mode 2.
    EXPECT_TRUE(Logged("MPTestOperation::RebootDevice -> [DUT 0] device mode: 2\n"));
    // Only one reboot is recorded for this round, and its parameter is 2.
    EXPECT_EQ(ControlParameters(kRebootSub), std::vector<DWORD>{2});
    EXPECT_NE(Drive().m_devInst, before);
    // The flow now holds the instance the controller has after the reboot.
    EXPECT_EQ(Drive().m_devInst, ControllerInstance(kFullDrive));
  }
}

TEST_F(FlowTest, ResetDeviceFailuresNameTheirPart) {
  Configure({"REBOOT_TIMEOUT=4", "RESET_DEVICE_TIMEOUT=1", "START_TIME=1"});
  // A change of the class installer that waits for Windows to restart.
  MPTestOperationQC1100Nvme& flow = BindFlow(kFullDrive);
  // The need_reboot fault makes disabling and enabling the device fail.
  AddFault({{"kind", "need_reboot"}});
  EXPECT_EQ(flow.ResetDevice(0), 0);
  EXPECT_EQ(platform::ToUtf8(flow.m_szMessage),
            "-- Step 00 -- Reset Device  -> Disable enable device fail");
  // Clears the fault so it cannot reach the two cases that follow.
  sim::Machine::Current().GetFaults().Clear();
  // A drive that does not come back under its parent.
  platform::debug::ClearCaptured();
  MPTestOperationQC1100Nvme& lost = BindFlow(kFullDrive);
  // Pointing the parent at the disk's instance means the drive is never found under it, so the
  // rescan runs through all its rounds.
  Drive().m_parentInst = DiskInstance(kFullDisk);
  EXPECT_EQ(lost.ResetDevice(0), 0);
  EXPECT_EQ(platform::ToUtf8(lost.m_szMessage),
            "-- Step 00 -- Reset Device  -> Rescan bridge and device fail");
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1100Nvme::RescanDeviceWithoutBridge -> [DUT 0] Scan device timeout\n"));
  // One failed child lookup is logged per 2000 of m_nRebootTimeout, so a timeout of 4000 would log
  // it twice.
  EXPECT_EQ(CountLogged("MPTestOperationQC1100Nvme::RescanDeviceWithoutBridge -> [DUT 0] Get child "
                        "device inst fail, ret: 13\n"),
            lost.m_nRebootTimeout / 2000);
  // A drive that has left the bus cannot be rebooted.
  MPTestOperationQC1100Nvme& gone = BindFlow(kFullDrive);
  // A drive with no instance cannot be rebooted, so this case fails before any rescan.
  Drive().m_devInst = 0;
  EXPECT_EQ(gone.ResetDevice(0), 0);
  EXPECT_EQ(platform::ToUtf8(gone.m_szMessage),
            "-- Step 00 -- Reset Device  -> Device reboot fail");
}

TEST_F(FlowTest, TheRescanLogsUnderTheFormTheBridgeFlagPicks) {
  // Each row pairs a bridge flag with the rescan method name the log must show.
  const struct {
    int withBridge;
    const char* form;
  } cases[] = {{0, "RescanDeviceWithoutBridge"}, {1, "RescanDeviceWithBridge"}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.form);
    MPTestOperationQC1100Nvme& flow = BindFlow(kFullDrive);
    // Set directly, so RescanDevice picks its form from this flag alone.
    flow.m_bWithBridge = each.withBridge;
    // A wrong parent makes either form time out and log its timeout line.
    Drive().m_parentInst = DiskInstance(kFullDisk);
    // Cleared for each row, so the log check sees only this row's line.
    platform::debug::ClearCaptured();
    EXPECT_EQ(flow.RescanDevice(), 0);
    EXPECT_TRUE(Logged(std::string("MPTestOperationQC1100Nvme::") + each.form +
                       " -> [DUT 0] Scan device timeout\n"));
  }
}

TEST_F(FlowTest, WithDlModeAnEaDriveOfEditionAOnlyResetsToRomAndStops) {
  SetBoot(kFlowDrive, true, false);
  // DL_MODE=1 with an EA boot: the flow only resets to the ROM code and then stops.
  Configure({"DL_MODE=1"});
  MPTestOperationQC1100Nvme& flow = BindFlow(kFlowDrive);
  // Returns 1 even though only the reset ran.
  ASSERT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1);
  const auto posts = TakePosts();
  // There is one state post, "state 3", and one progress post of 0.
  EXPECT_EQ(FlowPosts(posts), std::vector<std::string>{"state 3"});
  EXPECT_EQ(ProgressPosts(posts), std::vector<int>{0});
  EXPECT_EQ(platform::ToUtf8(flow.m_szMessage), "-- Step 00 -- Reset Device to ROM Code  -> Pass");
  // m_nStep is 1, meaning exactly one step passed.
  EXPECT_EQ(flow.m_nStep, 1);
  // The same reset word as in the ROM reset test is left at 0xA003FFFC.
  EXPECT_EQ(Memory(0xA003FFFC, 4), std::vector<BYTE>(4, 0));
  // The next power-on starts the ROM code.
  PowerCycle(kFlowDrive);
  int ea = -1;
  ASSERT_EQ(BindFlow(kFlowDrive).IsRunInEaMode(&ea), 1);
  EXPECT_EQ(ea, 0);
  // Restores the EA boot the test began with.
  SetBoot(kFlowDrive, true, false);
}

TEST_F(FlowTest, ADriveThatCannotBeReadEndsTheFlowWithoutAState) {
  MPTestOperationQC1100Nvme& flow = BindFlow(kFlowDrive);
  // An unopenable drive ends the flow before any step begins.
  Drive().m_devInst = 0;
  EXPECT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 0);
  // The only post is a single finished post with zeros; no state is posted.
  EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"finished 0 0"});
  // The text has no step prefix, because no step began.
  EXPECT_EQ(platform::ToUtf8(flow.m_szMessage), "Check device fail");
}

}  // namespace
}  // namespace drive_test

namespace drive_test {
namespace {

// A drive in its ROM code first gets SPI code and settings and runs them
// (the reset asks for the SPI code: a system on the NAND does not start);
// only then are its flash IDs read. The steps post no progress, and posting
// stays off.
TEST_F(FlowTest, LoadFlashIdBringsADriveInRomCodeToItsSpiCodeFirst) {
  // Each case sets the drive's boot and package, then checks what LoadFlashId leaves behind.
  struct Case {
    const char* name;
    bool formatted;       // a system on the NAND
    const char* removed;  // a package file taken away
    BOOL result;
    int eaAfter;  // the code the drive runs afterwards: 1 SPI, 0 ROM
    int ids;
    const char* text;
    std::vector<DWORD> reboots;  // what the reboots asked for: 1 the SPI code
  };
  // Two cases read the IDs, with and without a system on the NAND; the third loses the SPI image
  // and stops at the download.
  const Case cases[] = {
      {"the SPI code reaches the NOR",
       false,
       nullptr,
       1,
       1,
       64,
       "-- Step 00 -- Reset Device to SPI Code  -> Pass",
       {1}},
      {"a system on the NAND",
       true,
       nullptr,
       1,
       1,
       64,
       "-- Step 00 -- Reset Device to SPI Code  -> Pass",
       {1}},
      {"no SPI code",
       false,
       "pkg/QC1100.bin",
       0,
       0,
       0,
       "-- Step 00 -- Download Spi  -> Check file(T:\\pkg\\QC1100.bin) fail",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KeptSettings kept(kRomChipsDrive);
    // Every case boots the drive in its ROM code; only the NAND system differs.
    SetBoot(kRomChipsDrive, false, c.formatted);
    // Removes the package file before binding, so the flow cannot find it.
    if (c.removed != nullptr) std::filesystem::remove(Folder() / c.removed);
    MPTestOperationQC1100Nvme& flow = BindFlow(kRomChipsDrive);
    // Set to 1 so the check below proves that LoadFlashId turns posting off.
    flow.m_bPostProgress = 1;
    EXPECT_EQ(flow.LoadFlashId(0), c.result);
    EXPECT_EQ(flow.m_bPostProgress, 0);
    EXPECT_EQ(Text(flow), c.text);
    // 64 IDs when they are read, and none when the SPI download fails first.
    EXPECT_EQ(flow.FlashIdList.GetSize(), c.ids);
    EXPECT_TRUE(ProgressPosts(TakePosts()).empty());
    // One reboot asking for the SPI code when the download passed; none when it failed.
    EXPECT_EQ(ControlParameters(kRebootSub), c.reboots);
    int ea = -1;
    ASSERT_EQ(flow.IsRunInEaMode(&ea), 1);
    EXPECT_EQ(ea, c.eaAfter);
    int whole = -1;
    // Even with a system on the NAND, the drive does not report a whole system after the reset.
    ASSERT_EQ(flow.IsDeviceWholeSystem(&whole), 1);
    EXPECT_EQ(whole, 0);
    if (c.result) {
      // The SPI image sits at 0xBFC40000, and a fixed four-byte pattern sits at 0xBFC7FFFC.
      EXPECT_EQ(Memory(0xBFC40000, kSpiImageBytes), spiImage_);
      EXPECT_EQ(Memory(0xBFC7FFFC, 4), (std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA}));
      // IDs are eight bytes written as spaced lowercase hex; entries 0 and 8 are pinned.
      EXPECT_EQ(flow.FlashIdList[0], L"2c c3 08 32 ea 30 00 00");
      EXPECT_EQ(flow.FlashIdList[8], L"98 3c 98 b3 00 00 00 00");
    }
    // Rewrites the package file from spiImage_ after every case, so a removal does not carry over
    // into the next case.
    WriteFile("pkg/QC1100.bin", std::string(spiImage_.begin(), spiImage_.end()));
  }
  // Leaves the drive booting its ROM code with no NAND system.
  SetBoot(kRomChipsDrive, false, false);
}

}  // namespace
}  // namespace drive_test
