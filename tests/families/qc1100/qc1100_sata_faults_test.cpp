// A fault at each step of the QC1100 SATA chains: the step's text stays as
// the result, the chain posts WM_MP_FINISHED with 0 and nothing else (no
// device state, no success), and it stops at the failed step.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "armed_flow.h"
#include "discovery/DeviceOperation.h"
#include "qc1100_sata_fixture.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

using nlohmann::json;

using ArmedSataFlow = ArmedFlow<MPTestOperationQC1100Sata>;

// Picks which chain method the test's switch calls.
enum class Chain { Normal, WholeSystem, RomReset };

// What the failed step leaves of the settings sector.
enum class Sector { Any, Untouched };

// One failure case: the drive, chain and mode, where the fault is armed, what goes wrong, and what
// the chain must leave behind.
struct ChainFault {
  // Also becomes the test's name suffix, through the name generator at the end of the
  // instantiation.
  const char* name;
  // The disk bound for this case: the port disk, the edition C disk or the bridge disk.
  DWORD disk;
  // Which of the three chain methods runs.
  Chain chain;
  // Chooses DL_MODE=1 or DL_MODE=0 for the run.
  bool dlMode;
  const char* step;  // where the fault is armed ("" before the first step)
  json fault;        // a drive fault of the bound drive, or a list of them; null for none
  const char* text;  // the result text the chain leaves
  int failedStep;    // m_nStep at the end: the steps that passed
  // The hook's own change, where no drive fault shows the case.
  std::function<void(ArmedSataFlow&)> change = {};
  // Untouched turns on the checks that the failed step wrote nothing to the settings sector.
  Sector sector = Sector::Any;
  const char* logged = nullptr;  // a line the failure logs
};

// Parameterised over ChainFault rows, on top of the QC1100 SATA fixture.
class SataChainFaults : public Qc1100SataTest, public ::testing::WithParamInterface<ChainFault> {};

TEST_P(SataChainFaults, AFailedStepEndsTheChainWithItsText) {
  const ChainFault& row = GetParam();
  // The mode is configured before the drive and the flow are bound.
  Configure({row.dlMode ? "DL_MODE=1" : "DL_MODE=0"});
  BindSata(row.disk);
  // Sets word 0x1E0 of the settings sector to all ones before the flow is bound.
  SetSettingsWord(0x1E0, 0xFFFFFFFF);
  std::vector<BYTE> sectorBefore;
  ArmedSataFlow& flow = BindSataFlow<ArmedSataFlow>(row.disk);
  // The hook below runs when the chain reaches this step; an empty name arms it before the first
  // step.
  flow.armAt = row.step;
  // Captures row and sectorBefore by reference; both outlive the chain run inside this test.
  flow.arm = [this, &row, &sectorBefore](ArmedSataFlow& armed) {
    // The sector as the steps before the failed one left it.
    if (row.sector == Sector::Untouched) sectorBefore = SettingsSector();
    // A list arms each drive fault in turn; a null json arms none and leaves the case to the
    // change hook.
    if (row.fault.is_array()) {
      for (const json& each : row.fault) ArmFault(each);
    } else if (!row.fault.is_null()) {
      ArmFault(row.fault);
    }
    // The row's own change runs after the faults, for example zeroing the reboot timeout or
    // renaming the bank image.
    if (row.change) row.change(armed);
    Mark();
  };
  // Every row starts the flow in EA mode from the idle state.
  flow.m_bEaMode = 1;
  flow.m_nStartState = DEVICE_STATE_IDLE;
  flow.Start();
  // Starts at 1, so a chain value with no case in the switch would fail the check below.
  BOOL result = 1;
  switch (row.chain) {
    case Chain::Normal: result = flow.StartMPNormalWithoutBridge(); break;
    case Chain::WholeSystem: result = flow.StartMPWholeSystemWithoutBridge(); break;
    case Chain::RomReset:
      // The ROM-reset flow is run with the whole-system flag set.
      flow.m_bWholeSystem = 1;
      result = flow.StartRomResetFlow();
      break;
  }
  // Every row's chain returns 0.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Text(flow), row.text);
  // Matches the step number in the text, since steps count from 00: "Step 03" leaves m_nStep at 3.
  EXPECT_EQ(flow.m_nStep, row.failedStep);
  // The only post is the finished one with zeros: no state and no success.
  EXPECT_EQ(FlowPosts(TakePosts()), std::vector<std::string>{"finished 0 0"});
  if (row.logged != nullptr) {
    EXPECT_TRUE(Logged(row.logged));
  }
  // Read before the faults are cleared, so it still shows the refused command.
  const std::vector<VendorCommand> sinceHook = VendorCommands();
  // Clears the faults so the recovery below runs on a drive without them.
  sim::Machine::Current().GetFaults().Clear();
  if (row.sector == Sector::Untouched) {
    // The step stopped at its failure and wrote nothing: the sector is as
    // it was.
    const auto refused = std::find_if(sinceHook.begin(), sinceHook.end(),
                                      [](const VendorCommand& c) { return !c.ok; });
    if (refused != sinceHook.end()) {
      EXPECT_EQ(refused + 1, sinceHook.end());
    }
    // No 0xFB command succeeds; the check treats a successful 0xFB as a write to the sector.
    EXPECT_TRUE(std::none_of(sinceHook.begin(), sinceHook.end(),
                             [](const VendorCommand& c) { return c.opcode == 0xFB && c.ok; }));
  }
  // A drive left rebooting comes back; it goes back to its SPI code with
  // the download tag a reset to the ROM code took.
  Sleep(3000);
  (void)DeviceOperation::RescanDevices();
  // Rebinds the disk after the rescan, so the checks below use the drive as it was found again.
  BindSata(row.disk);
  if (row.sector == Sector::Untouched) {
    // The sector read after recovery equals the copy taken in the hook.
    EXPECT_EQ(SettingsSector(), sectorBefore);
  }
  // Writes the download tag at word 0x1FC, so the reboot below brings the drive back to its SPI
  // code.
  SetSettingsWord(0x1FC, kDownloadTag);
  // The reboot must report Rebooted; a final rescan then finds the drive for the next row.
  ASSERT_EQ(Operation().RunReboot(1, 3000, false), MPTestOperation::RebootRun::Rebooted);
  (void)DeviceOperation::RescanDevices();
}

// Logged by the port rescan when the drive is not found again; rows using NoRescanRounds expect
// it.
constexpr char kPortTimeout[] =
    "MPTestOperationQC1100Sata::RescanDeviceNormal -> [DUT 0] Scan device timeout\n";
// The bridge form of the same timeout, expected by the bridge rows of the ROM reset and the reset.
constexpr char kBridgeTimeout[] =
    "MPTestOperation::RescanDeviceWithUsbSataBridge -> [DUT 0] Scan device timeout\n";

// The rescan after a reboot has no rounds: the drive is not found again.
void NoRescanRounds(ArmedSataFlow& flow) { flow.m_nRebootTimeout = 0; }
// The drive's disk cannot be told: its partitions cannot be cleared.
void NoDiskNumber(ArmedSataFlow& flow) { flow.m_pSsd->m_diskInst = 0xDEAD; }
// The LLF run's bank image is not in the package.
void NoBankImage(ArmedSataFlow& flow) { flow.m_strBankImageName = L"missing.ram"; }
// The controller runs hotter than the limit after a good LLF.
void HotController(ArmedSataFlow& flow) { flow.m_dTemperatureLimit = 39.0; }

// An LLF that never finishes: each step that waits on it ends with "Timeout".
const json kNeverFinish = {{"kind", "llf_fault"}, {"never_finish", true}};
// An LLF error code, which the step text shows as "Config: Wrong code size. ErrorCode: 0x0900".
const json kLlfError = {{"kind", "llf_fault"}, {"error_code", "0x0900"}};
// An open failure with error 5, which turns the step text into "Open device fail".
const json kOpenFails = {{"kind", "open_fail"}, {"error", 5}};
// Short names for the three disks the rows use.
constexpr DWORD kPort = kQc1100SataDisk;
constexpr DWORD kEditionC = kQc1100EditionCDisk;
constexpr DWORD kBridge = kQc1100UsbDisk;

// Each row's failedStep equals the step in its text. In the normal chain with DL_MODE, the ROM
// reset is step 0, DownloadSpi 1, WriteSettingToSip 2 and ResetDeviceToSpiCode 3; on edition C,
// the banka1 unlock and SwitchToLlfMode take steps 0 and 1. Without DL_MODE, CheckFlashType is 0
// and DoLlf is 4. In the whole-system chain, the ROM reset or the reset is step 5, CheckFlashType
// 6 and WriteSettingToSip 7. In the ROM-reset flow, erase is step 3 and the reset word write is
// step 4. The row's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Chains, SataChainFaults,
    ::testing::Values(
        // The normal chain with DL_MODE: the SPI phase.
        ChainFault{"UnlockImageWrite", kEditionC, Chain::Normal, true, "DownloadBanka1ForUnlockSpi",
                   Refused("0xFB"),
                   "-- Step 00 -- Download banka1  -> Write block(0x80100000) fail", 0},
        ChainFault{"UnlockLlfModeRefused", kEditionC, Chain::Normal, true, "SwitchToLlfMode",
                   Refused("0xFC"),
                   "-- Step 01 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?",
                   1},
        ChainFault{"RomResetModeRead", kPort, Chain::Normal, true, "ResetDeviceToRomCode",
                   Refused("0xFA"),
                   "-- Step 00 -- Reset Device to ROM Code  -> Get device mode fail", 0},
        ChainFault{"RomResetRebootRefused", kPort, Chain::Normal, true, "ResetDeviceToRomCode",
                   Refused("0xFC"), "-- Step 00 -- Reset Device to ROM Code  -> Device reboot fail",
                   0},
        ChainFault{"RomResetNotFoundAgain", kPort, Chain::Normal, true, "ResetDeviceToRomCode",
                   json(),
                   "-- Step 00 -- Reset Device to ROM Code  -> Rescan bridge and device fail", 0,
                   NoRescanRounds, Sector::Any, kPortTimeout},
        ChainFault{"RomResetBridgeNotFoundAgain", kBridge, Chain::Normal, true,
                   "ResetDeviceToRomCode", json(),
                   "-- Step 00 -- Reset Device to ROM Code  -> Rescan bridge and device fail", 0,
                   NoRescanRounds, Sector::Any, kBridgeTimeout},
        ChainFault{"SpiImageWrite", kPort, Chain::Normal, true, "DownloadSpi", Refused("0xFB"),
                   "-- Step 01 -- Download Spi  -> Write block(0xbfc40000) fail", 1},
        ChainFault{"SettingsSectorRead",
                   kPort,
                   Chain::Normal,
                   true,
                   "WriteSettingToSip",
                   Refused("0xFA"),
                   "-- Step 02 -- Set Flash Type  -> Fail",
                   2,
                   {},
                   Sector::Untouched},
        ChainFault{"SettingsSectorWrite",
                   kPort,
                   Chain::Normal,
                   true,
                   "WriteSettingToSip",
                   Refused("0xFB"),
                   "-- Step 02 -- Set Flash Type  -> Fail",
                   2,
                   {},
                   Sector::Untouched},
        ChainFault{"SettingsSectorReadBack", kPort, Chain::Normal, true, "WriteSettingToSip",
                   Refused("0xFA", 2), "-- Step 02 -- Set Flash Type  -> Fail", 2},
        ChainFault{"SettingsOpenFails",
                   kPort,
                   Chain::Normal,
                   true,
                   "WriteSettingToSip",
                   kOpenFails,
                   "-- Step 02 -- Set Flash Type  -> Open device fail",
                   2,
                   {},
                   Sector::Untouched},
        ChainFault{"SpiResetOpenFails", kPort, Chain::Normal, true, "ResetDeviceToSpiCode",
                   kOpenFails, "-- Step 03 -- Reset Device to SPI Code  -> Open device fail", 3},
        ChainFault{"SpiResetRebootRefused", kPort, Chain::Normal, true, "ResetDeviceToSpiCode",
                   Refused("0xFC"), "-- Step 03 -- Reset Device to SPI Code  -> Device reboot fail",
                   3},
        ChainFault{"SpiResetNotFoundAgain", kBridge, Chain::Normal, true, "ResetDeviceToSpiCode",
                   json(),
                   "-- Step 03 -- Reset Device to SPI Code  -> Rescan bridge and device fail", 3,
                   NoRescanRounds, Sector::Any, kPortTimeout},
        // The LLF phase, without DL_MODE.
        ChainFault{"NoFlashTypeAnywhere", kEditionC, Chain::Normal, false, "CheckFlashType", json(),
                   "-- Step 00 -- Check Flash Type  -> Can not get flash type, fail", 0},
        ChainFault{"FlashTypeModeRead", kPort, Chain::Normal, false, "CheckFlashType",
                   Refused("0xFA"), "-- Step 00 -- Check Flash Type  -> Get device mode fail", 0},
        ChainFault{"Banka1Write", kPort, Chain::Normal, false, "DownloadBanka1", Refused("0xFB"),
                   "-- Step 01 -- Download banka1  -> Write block(0x80100000) fail", 1},
        ChainFault{"ConfigWrite", kPort, Chain::Normal, false, "DownloadConfig", Refused("0xFB"),
                   "-- Step 02 -- Load Configure File  -> Write block(0x8021f000) fail", 2},
        ChainFault{"LlfInitOpenFails", kPort, Chain::Normal, false, "LlfInit", kOpenFails,
                   "-- Step 03 -- Llf Init -> Open device fail", 3},
        ChainFault{"LlfInitResponseRead", kPort, Chain::Normal, false, "LlfInit", Refused("0xFA"),
                   "-- Step 03 -- Llf Init -> Llf get response fail", 3},
        ChainFault{"LlfInitTimeout", kPort, Chain::Normal, false, "LlfInit", kNeverFinish,
                   "-- Step 03 -- Llf Init -> Timeout", 3},
        ChainFault{"LlfInitError", kPort, Chain::Normal, false, "LlfInit", kLlfError,
                   "-- Step 03 -- Llf Init -> Fail  --  Config: Wrong code size. ErrorCode: 0x0900",
                   3},
        ChainFault{"BankImageMissing", kPort, Chain::Normal, false, "DoLlf", json(),
                   "-- Step 04 -- Do LLF  -> Check file(T:\\pkg\\missing.ram) fail", 4,
                   NoBankImage},
        ChainFault{"BankImageWrite", kPort, Chain::Normal, false, "DoLlf", Refused("0xFB"),
                   "-- Step 04 -- Do LLF  -> Write block(0x00100000) fail", 4},
        ChainFault{"LlfAllRefused", kPort, Chain::Normal, false, "DoLlf", Refused("0xFC"),
                   "-- Step 04 -- Do LLF  -> Llf all fail", 4},
        ChainFault{"LlfRunTimeout", kPort, Chain::Normal, false, "DoLlf", kNeverFinish,
                   "-- Step 04 -- Do LLF  -> Timeout", 4},
        ChainFault{"LlfRunError", kPort, Chain::Normal, false, "DoLlf", kLlfError,
                   "-- Step 04 -- Do LLF  -> Fail  --  Config: Wrong code size. ErrorCode: 0x0900",
                   4},
        // A drive fault reaches the drive behind the bridge.
        ChainFault{"BridgedBankImageWrite", kBridge, Chain::Normal, false, "DoLlf", Refused("0xFB"),
                   "-- Step 04 -- Do LLF  -> Write block(0x00100000) fail", 4},
        ChainFault{"BridgedLlfRunError", kBridge, Chain::Normal, false, "DoLlf", kLlfError,
                   "-- Step 04 -- Do LLF  -> Fail  --  Config: Wrong code size. ErrorCode: 0x0900",
                   4},
        ChainFault{"HotController", kBridge, Chain::Normal, false, "DoLlf", json(),
                   "-- Step 04 -- Do LLF  -> Something wrong with controller", 4, HotController},
        // The whole-system chain from idle.
        ChainFault{"PartitionsUnknownDisk", kPort, Chain::WholeSystem, true, "DeletePartitionInfo",
                   json(), "-- Step 00 -- Clear Partition  -> Fail", 0, NoDiskNumber},
        // The drive-letter refresh opens the disk first (its result unused):
        // the second failed open is the disk number's.
        ChainFault{"PartitionsDiskNotOpened",
                   kPort,
                   Chain::WholeSystem,
                   true,
                   "DeletePartitionInfo",
                   json::array({kOpenFails, kOpenFails}),
                   "-- Step 00 -- Clear Partition  -> Fail",
                   0,
                   {},
                   Sector::Any,
                   "MPTestOperation::DeletePartitionInfo -> [DUT 0] Get disk number fail\n"},
        ChainFault{"WholeSystemLlfModeRefused", kPort, Chain::WholeSystem, true, "SwitchToLlfMode",
                   Refused("0xFC"),
                   "-- Step 01 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?",
                   1},
        ChainFault{"WholeSystemConfigWrite", kPort, Chain::WholeSystem, true, "DownloadConfig",
                   Refused("0xFB"),
                   "-- Step 02 -- Load Configure File  -> Write block(0x8021f000) fail", 2},
        ChainFault{"WholeSystemLlfInitTimeout", kPort, Chain::WholeSystem, true, "LlfInit",
                   kNeverFinish, "-- Step 03 -- Llf Init -> Timeout", 3},
        ChainFault{"EraseTimeout", kPort, Chain::WholeSystem, true, "EraseNandFlash", kNeverFinish,
                   "-- Step 04 -- Erase nand flash  -> Timeout", 4},
        ChainFault{"WholeSystemRomResetReboot", kPort, Chain::WholeSystem, true,
                   "ResetDeviceToRomCode", Refused("0xFC"),
                   "-- Step 05 -- Reset Device to ROM Code  -> Device reboot fail", 5},
        ChainFault{"WholeSystemSettingsRead",
                   kPort,
                   Chain::WholeSystem,
                   true,
                   "WriteSettingToSip",
                   Refused("0xFA"),
                   "-- Step 07 -- Set Flash Type  -> Fail",
                   7,
                   {},
                   Sector::Untouched},
        ChainFault{"ResetRebootRefused", kPort, Chain::WholeSystem, false, "ResetDevice",
                   Refused("0xFC"), "-- Step 05 -- Reset Device  -> Device reboot fail", 5},
        ChainFault{"ResetNotFoundAgain", kPort, Chain::WholeSystem, false, "ResetDevice", json(),
                   "-- Step 05 -- Reset Device  -> Rescan bridge and device fail", 5,
                   NoRescanRounds, Sector::Any, kPortTimeout},
        ChainFault{"ResetBridgeNotFoundAgain", kBridge, Chain::WholeSystem, false, "ResetDevice",
                   json(), "-- Step 05 -- Reset Device  -> Rescan bridge and device fail", 5,
                   NoRescanRounds, Sector::Any, kBridgeTimeout},
        ChainFault{"TailCheckFlashType", kEditionC, Chain::WholeSystem, false, "CheckFlashType",
                   json(), "-- Step 06 -- Check Flash Type  -> Can not get flash type, fail", 6},
        // The ROM-reset flow of a whole-system drive.
        ChainFault{"RomResetFlowErase", kPort, Chain::RomReset, false, "EraseNandFlash",
                   kNeverFinish, "-- Step 03 -- Erase nand flash  -> Timeout", 3},
        ChainFault{"RomResetWordWrite", kPort, Chain::RomReset, false, "EraseNandFlash",
                   Refused("0xFB"),
                   "-- Step 04 -- Reset Device to ROM Code  -> Write reg(0xa003fffc) fail", 4}),
    [](const ::testing::TestParamInfo<ChainFault>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace drive_test
