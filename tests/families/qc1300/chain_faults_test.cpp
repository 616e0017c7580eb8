// A fault at each step of edition A's normal chain with DL_MODE on a drive
// as shipped (EA mode, NOR locked): the step's failure text stays as the
// result (no "Pass" after it), the chain stops there and posts
// WM_MP_FINISHED with 0 and nothing else.
#include <ostream>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "Messages.h"
#include "armed_flow.h"
#include "qc1300_chain_fixture.h"
#include "sim/machine.h"

namespace qc1300_test {
namespace {

using nlohmann::json;

// The engine's hooks, and the line's own steps of the chain. SetLlfTag is
// no virtual step: its fault is armed after the settings writer.
class ArmedQc1300 : public drive_test::ArmedFlow<MPTestOperationQC1300Sata> {
 public:
  BOOL DownloadBanka1File(CString path) override {
    return Arm("DownloadBanka1File",
               [&] { return MPTestOperationQC1300Sata::DownloadBanka1File(path); });
  }
  BOOL UnlockSpi() override {
    return Arm("UnlockSpi", [this] { return MPTestOperationQC1300Sata::UnlockSpi(); });
  }
  BOOL PatchForVersionA() override {
    return Arm("PatchForVersionA",
               [this] { return MPTestOperationQC1300Sata::PatchForVersionA(); });
  }
  using ArmedFlow::ResetDevice;
  BOOL ResetDevice(int mode, int toggleDone) override {
    return Arm("ResetDevice",
               [&] { return MPTestOperationQC1300Sata::ResetDevice(mode, toggleDone); });
  }
};

struct StepFault {
  const char* name;
  const char* step;  // where the fault is armed
  bool after;        // armed once that step has ended
  json fault;
  const char* text;  // the result text the chain leaves
  int failedStep;    // m_nStep at the end: the steps that passed
  friend void PrintTo(const StepFault& row, std::ostream* out) { *out << row.name; }
};

json Refused(DWORD opcode) { return RefusedVendor(opcode); }

class Qc1300ChainFaults : public Qc1300ChainTest,
                          public ::testing::WithParamInterface<StepFault> {};

TEST_P(Qc1300ChainFaults, AFailedStepEndsTheChainWithItsText) {
  const StepFault& row = GetParam();
  Configure(true);
  // The drive as shipped: its SPI code running, its NOR locked.
  sim::Machine::Current().PowerCycle();
  Bind(kAhciFlowDisk, std::make_unique<ArmedQc1300>());
  ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(1));
  (void)Drive().DeviceClose();
  auto& flow = dynamic_cast<ArmedQc1300&>(Operation());
  flow.armAt = row.step;
  flow.armAfter = row.after;
  flow.arm = [this, &row](drive_test::ArmedFlow<MPTestOperationQC1300Sata>&) {
    AddFault(row.fault);
    platform::debug::ClearCaptured();
  };
  platform::debug::ClearCaptured();
  (void)TakePosts();
  EXPECT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 0);
  const std::vector<std::string> texts = StepTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), row.text);
  EXPECT_EQ(flow.m_nStep, row.failedStep);
  std::vector<std::pair<UINT, LPARAM>> posts;
  for (const auto& post : TakePosts()) {
    if (post.message != WM_UPDATE_PROGRESS && post.message != WM_STEP_END)
      posts.emplace_back(post.message, post.lParam);
  }
  EXPECT_EQ(posts, (std::vector<std::pair<UINT, LPARAM>>{{WM_MP_FINISHED, 0}}));
  ClearFaults();
}

const json kNeverFinish = {{"kind", "llf_fault"}, {"never_finish", true}};
const json kLlfError = {{"kind", "llf_fault"}, {"error_code", "0x0100"}};

INSTANTIATE_TEST_SUITE_P(
    EditionA, Qc1300ChainFaults,
    ::testing::Values(
        StepFault{"UnlockImage", "DownloadBanka1File", false, Refused(kAtaVendorWrite),
                  "-- Step 00 -- Download banka1  -> Write block(0x80100000) fail", 0},
        StepFault{"Unlock", "UnlockSpi", false, Refused(kAtaVendorControl),
                  "-- Step 01 -- Llf Init -> Fail", 1},
        StepFault{"Reset", "ResetDevice", false, Refused(kAtaVendorControl),
                  "-- Step 02 -- Reset Device  -> Device reboot fail", 2},
        StepFault{"Patch", "PatchForVersionA", false, Refused(kAtaVendorWrite),
                  "Device operation fail", 3},
        StepFault{"Download", "DownloadSpi", false, Refused(kAtaVendorRead),
                  "-- Step 04 -- Download Spi  -> Erase nor flash fail", 4},
        StepFault{"Settings", "WriteSettingToSip", false, Refused(kAtaVendorRead),
                  "-- Step 05 -- Set Flash Type  -> Fail", 5},
        StepFault{"LlfTag", "WriteSettingToSip", true, Refused(kAtaVendorWrite),
                  "Device operation fail", 6},
        StepFault{"ResetToSpiCode", "ResetDeviceToSpiCode", false, Refused(kAtaVendorControl),
                  "-- Step 07 -- Reset Device to SPI Code  -> Device reboot fail", 7},
        StepFault{"FlashType", "CheckFlashType", false, Refused(kAtaVendorRead),
                  "-- Step 08 -- Check Flash Type  -> Get device mode fail", 8},
        StepFault{"Banka1", "DownloadBanka1", false, Refused(kAtaVendorWrite),
                  "-- Step 09 -- Download banka1  -> Write block(0x80100000) fail", 9},
        StepFault{"Config", "DownloadConfig", false, Refused(kAtaVendorWrite),
                  "-- Step 10 -- Load Configure File  -> Write block(0xaff06000) fail", 10},
        StepFault{"FcTable", "DownloadFcTable", false, Refused(kAtaVendorWrite),
                  "-- Step 11 -- Download FC Table  ->Download parser tables fail.", 11},
        StepFault{"LlfInitResponse", "LlfInit", false, Refused(kAtaVendorRead),
                  "-- Step 12 -- Llf Init -> Llf get response fail", 12},
        StepFault{"LlfInitNeverEnds", "LlfInit", false, kNeverFinish,
                  "-- Step 12 -- Llf Init -> Timeout", 12},
        StepFault{"LlfInitError", "LlfInit", false, kLlfError,
                  "-- Step 12 -- Llf Init -> Fail  --  Flash fail. ErrorCode: 0x0100", 12},
        StepFault{"Llf", "DoLlf", false, kLlfError,
                  "-- Step 13 -- Do LLF  -> Fail  --  Flash fail. ErrorCode: 0x0100", 13}),
    [](const ::testing::TestParamInfo<StepFault>& row) { return row.param.name; });

}  // namespace
}  // namespace qc1300_test
