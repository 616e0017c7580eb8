// A fault at each step of the flows on a QC1100 NVMe drive: the step's text
// stays as the result, the flow posts WM_MP_FINISHED with 0 and then
// WM_MP_FLOW_FAIL, posts no state, and nothing counts as success.
#include <functional>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "armed_flow.h"
#include "flash_test_support.h"
#include "flow_fixture.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

using nlohmann::json;

using QcFlow = ArmedFlow<MPTestOperationQC1100Nvme>;

// Where the drive stands when the flow starts.
enum class Stage {
  RomReset,     // EA mode, DL_MODE, fresh start: the ROM-reset phase
  Spi,          // ROM code, DL_MODE, state 3: the SPI phase
  Llf,          // SPI code, state 4: the LLF phase
  WholeSystem,  // full firmware: the whole-system chain
};

// What the failed step leaves beside its text.
enum class Left { Nothing, Dumps, Response };

struct StepFault {
  const char* name;
  Stage stage;
  const char* step;  // where the fault is armed
  json fault;        // a drive fault, an open fault or a drop; null for none
  const char* text;  // the result text the flow leaves
  Left left = Left::Nothing;
  // The hook's own change, where no drive fault shows the case.
  std::function<void(MPTestOperationQC1100Nvme&)> change = {};
};

class FlowFaults : public FlowTest, public ::testing::WithParamInterface<StepFault> {};

TEST_P(FlowFaults, AFailedStepEndsTheFlowWithItsText) {
  const StepFault& row = GetParam();
  const KeptSettings kept(kEaDrive);
  const char* drive = row.stage == Stage::WholeSystem ? kFullDrive : kEaDrive;
  // The flash type an earlier SPI phase left in the NOR.
  ASSERT_TRUE(ControllerOf(kEaDrive).WriteMemory(kSettingsSector + 0x1E0, WordBytes(0x18A25)));
  SetBoot(drive, row.stage != Stage::Spi, row.stage == Stage::WholeSystem);
  Configure({"DL_MODE=1"});
  for (const wchar_t* prefix : {L"Dut0_LlfResp.dat", L"ReadBlk_", L"WriteBlk_"}) {
    RemoveProgramFiles(prefix);
  }
  QcFlow& flow = BindFlow<QcFlow>(drive);
  flow.armAt = row.step;
  flow.arm = [this, &row](MPTestOperationQC1100Nvme& armed) {
    if (!row.fault.is_null()) ArmFault(row.fault);
    if (row.change) row.change(armed);
  };
  const int startState = row.stage == Stage::Spi   ? DEVICE_STATE_ROM_RESET_DONE
                         : row.stage == Stage::Llf ? DEVICE_STATE_SPI_DONE
                                                   : DEVICE_STATE_IDLE;
  EXPECT_EQ(flow.StartOperationWithoutBridge(startState), 0);
  const auto posts = TakePosts();
  EXPECT_EQ(FlowPosts(posts), (std::vector<std::string>{"finished 0 0", "flow fail"}));
  EXPECT_EQ(platform::ToUtf8(flow.m_szMessage), row.text);
  // A failed LLF still shows the progress full.
  const std::vector<int> progress = ProgressPosts(posts);
  EXPECT_EQ(!progress.empty() && progress.back() == 100, std::string(row.step) == "DoLlf");
  EXPECT_EQ(ProgramFiles(L"ReadBlk_").size(), row.left == Left::Dumps ? 1u : 0u);
  EXPECT_EQ(ProgramFiles(L"WriteBlk_").size(), row.left == Left::Dumps ? 1u : 0u);
  EXPECT_EQ(ProgramFile(L"Dut0_LlfResp.dat").size(), row.left == Left::Response ? 512u : 0u);
  sim::Machine::Current().GetFaults().Clear();
  SetBoot(drive, true, row.stage == Stage::WholeSystem);
}

// The chip and strap registers keep their values: a piece written there
// reads back different.
void AtTheStrapRegister(MPTestOperationQC1100Nvme& flow) { flow.m_dwBankImageAddress = 0xFF501000; }

const json kNeverFinish = {{"kind", "llf_fault"}, {"never_finish", true}};
const json kLlfError = {{"kind", "llf_fault"}, {"error_code", "0x0900"}};
const json kOpenFails = {{"kind", "open_fail"}, {"error", 5}};
const json kGone = {{"kind", "drop"}};

INSTANTIATE_TEST_SUITE_P(
    Flows, FlowFaults,
    ::testing::Values(
        StepFault{"UnlockImageWrite", Stage::RomReset, "DownloadBanka1ForUnlockSpi",
                  Refused("0xFB"),
                  "-- Step 00 -- Download banka1  -> Write block(0x80100000) fail"},
        StepFault{"LlfModeRefused", Stage::RomReset, "SwitchToLlfMode", Refused("0xFC"),
                  "-- Step 01 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"},
        StepFault{"RomResetWordWrite", Stage::RomReset, "ResetDeviceToRomCode", Refused("0xFB"),
                  "-- Step 02 -- Reset Device to ROM Code  -> Write reg(0xa003fffc) fail"},
        StepFault{"RomResetWordReadBack", Stage::RomReset, "ResetDeviceToRomCode",
                  Refused("0xFA", 2),
                  "-- Step 02 -- Reset Device to ROM Code  -> Read reg(0xa003fffc) fail"},
        StepFault{"SpiImageWrite", Stage::Spi, "DownloadSpi", Refused("0xFB"),
                  "-- Step 00 -- Download Spi  -> Write block(0xbfc40000) fail"},
        StepFault{"SettingsSectorRead", Stage::Spi, "WriteSettingToSip", Refused("0xFA"),
                  "-- Step 01 -- Set Flash Type  -> Fail"},
        StepFault{"DeviceGone", Stage::Llf, "CheckFlashType", kGone,
                  "-- Step 00 -- Check Flash Type  -> Get device mode fail"},
        StepFault{"OpenFails", Stage::Llf, "DownloadBanka1", kOpenFails,
                  "-- Step 01 -- Download banka1  -> Open device fail"},
        StepFault{"ConfigWrite", Stage::Llf, "DownloadConfig", Refused("0xFB"),
                  "-- Step 02 -- Load Configure File  -> Write block(0x8021f000) fail"},
        StepFault{"LlfInitRefused", Stage::Llf, "LlfInit", Refused("0xFC"),
                  "-- Step 03 -- Llf Init -> Llf init fail"},
        StepFault{"ResponseRead", Stage::Llf, "LlfInit", Refused("0xFA"),
                  "-- Step 03 -- Llf Init -> Llf get response fail"},
        StepFault{"LlfInitTimeout", Stage::Llf, "LlfInit", kNeverFinish,
                  "-- Step 03 -- Llf Init -> Timeout"},
        StepFault{"BankImageReadBack", Stage::Llf, "DoLlf", json(),
                  "-- Step 04 -- Do LLF  -> Compare block(0xff501000) fail", Left::Dumps,
                  AtTheStrapRegister},
        StepFault{"LlfAllRefused", Stage::Llf, "DoLlf", Refused("0xFC"),
                  "-- Step 04 -- Do LLF  -> Llf all fail"},
        StepFault{"LlfError", Stage::Llf, "DoLlf", kLlfError,
                  "-- Step 04 -- Do LLF  -> Fail  --  Config: Wrong code size. ErrorCode: 0x0900",
                  Left::Response},
        StepFault{"EraseTimeout", Stage::WholeSystem, "EraseNandFlash", kNeverFinish,
                  "-- Step 03 -- Erase nand flash  -> Timeout"},
        StepFault{
            "WholeSystemLlfModeRefused", Stage::WholeSystem, "SwitchToLlfMode", Refused("0xFC"),
            "-- Step 00 -- Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"}),
    [](const ::testing::TestParamInfo<StepFault>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace drive_test
