// A fault at each step of each edition's normal chain with DL_MODE on a
// drive as shipped (EA mode; editions A and B keep their NOR locked): the
// step's failure text stays as the result (no "Pass" after it), the chain
// stops there and posts WM_MP_FINISHED with 0 and nothing else.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "Messages.h"
#include "Qc1300/MPTestOperationQC1300SataVc.h"
#include "armed_flow.h"
#include "qc1300_chain_fixture.h"
#include "sim/machine.h"

namespace qc1300_test {
namespace {

using nlohmann::json;

// A fault hook at a step of the chain, whatever the edition's class.
class ArmableFlow {
 public:
  virtual ~ArmableFlow() = default;
  // `hook` runs just before `step` (once it ended when `after`), or at once
  // when `step` is empty: the chain has not begun.
  virtual void ArmAt(const std::string& step, bool after, std::function<void()> hook) = 0;
};

// The engine's hooks, and the line's own steps of the chains. SetLlfTag is
// no virtual step: its fault is armed after the step before it, or before
// the chain when it comes first.
// (The hook's base comes first: the operation objects are large, and a
// base placed after one sits too far from the object's start for the
// sanitizer's type check.)
template <typename Edition>
class ArmedQc1300 : public ArmableFlow, public drive_test::ArmedFlow<Edition> {
 public:
  void ArmAt(const std::string& step, bool after, std::function<void()> hook) override {
    this->armAt = step;
    this->armAfter = after;
    this->arm = [hook](drive_test::ArmedFlow<Edition>&) { hook(); };
    this->Start();
  }
  BOOL DownloadBanka1File(CString path) override {
    return this->Arm("DownloadBanka1File", [&] { return Edition::DownloadBanka1File(path); });
  }
  BOOL UnlockSpi() override {
    return this->Arm("UnlockSpi", [this] { return Edition::UnlockSpi(); });
  }
  BOOL PatchForVersionA() override {
    return this->Arm("PatchForVersionA", [this] { return Edition::PatchForVersionA(); });
  }
  using drive_test::ArmedFlow<Edition>::ResetDevice;
  BOOL ResetDevice(int mode, int toggleDone) override {
    return this->Arm("ResetDevice", [&] { return Edition::ResetDevice(mode, toggleDone); });
  }
};

// The armed object of each edition's class, and its hook.
struct ArmedObject {
  std::unique_ptr<MPTestOperationQC1300Sata> operation;
  ArmableFlow* hook;
};

template <typename Edition>
ArmedObject MakeArmed() {
  auto made = std::make_unique<ArmedQc1300<Edition>>();
  ArmableFlow* hook = made.get();
  return {std::move(made), hook};
}

ArmedObject ArmedEdition(int edition) {
  switch (edition) {
    case 1: return MakeArmed<MPTestOperationQC1300SataVb>();
    case 2: return MakeArmed<MPTestOperationQC1300SataVc>();
    default: return MakeArmed<MPTestOperationQC1300Sata>();
  }
}

struct StepFault {
  const char* name;
  int edition;       // 0 A, 1 B, 2 C
  const char* step;  // where the fault is armed
  bool after;        // armed once that step has ended
  json fault;
  std::string text;                   // the result text the chain leaves
  int failedStep;                     // m_nStep at the end: the steps that passed
  const char* vendor = "0x041D2010";  // FlashVendorNum: 0x041D7010 picks C's Improve chain
  friend void PrintTo(const StepFault& row, std::ostream* out) { *out << row.name; }
};

json Refused(DWORD opcode) { return RefusedVendor(opcode); }

class Qc1300ChainFaults : public Qc1300ChainTest,
                          public ::testing::WithParamInterface<StepFault> {};

TEST_P(Qc1300ChainFaults, AFailedStepEndsTheChainWithItsText) {
  const StepFault& row = GetParam();
  constexpr DWORD kDisks[] = {kAhciFlowDisk, kEditionBDisk, kEditionCDisk};
  Configure(true, row.vendor);
  // The drive as shipped: its SPI code running, the NOR of editions A and
  // B locked. Its NOR as it was for the tests after.
  KeepNor(kDisks[row.edition]);
  ASSERT_NO_FATAL_FAILURE(Ship(kDisks[row.edition]));
  ArmedObject armed = ArmedEdition(row.edition);
  ArmableFlow& flow = *armed.hook;
  Bind(kDisks[row.edition], std::move(armed.operation));
  ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(row.edition == 2 ? 0 : 1));
  (void)Drive().DeviceClose();
  platform::debug::ClearCaptured();
  (void)TakePosts();
  flow.ArmAt(row.step, row.after, [this, &row] {
    AddFault(row.fault);
    platform::debug::ClearCaptured();
  });
  const BOOL result = Operation().StartOperationWithoutBridge(DEVICE_STATE_IDLE);
  EXPECT_EQ(result, 0);
  const std::vector<std::string> texts = StepTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), row.text);
  EXPECT_EQ(Operation().m_nStep, row.failedStep);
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
        StepFault{"UnlockImage", 0, "DownloadBanka1File", false, Refused(kAtaVendorWrite),
                  "-- Step 00 -- Download banka1  -> Write block(0x80100000) fail", 0},
        StepFault{"Unlock", 0, "UnlockSpi", false, Refused(kAtaVendorControl),
                  "-- Step 01 -- Llf Init -> Fail", 1},
        StepFault{"Reset", 0, "ResetDevice", false, Refused(kAtaVendorControl),
                  "-- Step 02 -- Reset Device  -> Device reboot fail", 2},
        StepFault{"Patch", 0, "PatchForVersionA", false, Refused(kAtaVendorWrite),
                  "Device operation fail", 3},
        StepFault{"Download", 0, "DownloadSpi", false, Refused(kAtaVendorRead),
                  "-- Step 04 -- Download Spi  -> Erase nor flash fail", 4},
        StepFault{"Settings", 0, "WriteSettingToSip", false, Refused(kAtaVendorRead),
                  "-- Step 05 -- Set Flash Type  -> Fail", 5},
        StepFault{"LlfTag", 0, "WriteSettingToSip", true, Refused(kAtaVendorWrite),
                  "Device operation fail", 6},
        StepFault{"ResetToSpiCode", 0, "ResetDeviceToSpiCode", false, Refused(kAtaVendorControl),
                  "-- Step 07 -- Reset Device to SPI Code  -> Device reboot fail", 7},
        StepFault{"FlashType", 0, "CheckFlashType", false, Refused(kAtaVendorRead),
                  "-- Step 08 -- Check Flash Type  -> Get device mode fail", 8},
        StepFault{"Banka1", 0, "DownloadBanka1", false, Refused(kAtaVendorWrite),
                  "-- Step 09 -- Download banka1  -> Write block(0x80100000) fail", 9},
        StepFault{"Config", 0, "DownloadConfig", false, Refused(kAtaVendorWrite),
                  "-- Step 10 -- Load Configure File  -> Write block(0xaff06000) fail", 10},
        StepFault{"FcTable", 0, "DownloadFcTable", false, Refused(kAtaVendorWrite),
                  "-- Step 11 -- Download FC Table  ->Download parser tables fail.", 11},
        StepFault{"LlfInitResponse", 0, "LlfInit", false, Refused(kAtaVendorRead),
                  "-- Step 12 -- Llf Init -> Llf get response fail", 12},
        StepFault{"LlfInitNeverEnds", 0, "LlfInit", false, kNeverFinish,
                  "-- Step 12 -- Llf Init -> Timeout", 12},
        StepFault{"LlfInitError", 0, "LlfInit", false, kLlfError,
                  "-- Step 12 -- Llf Init -> Fail  --  Flash fail. ErrorCode: 0x0100", 12},
        StepFault{"Llf", 0, "DoLlf", false, kLlfError,
                  "-- Step 13 -- Do LLF  -> Fail  --  Flash fail. ErrorCode: 0x0100", 13}),
    [](const ::testing::TestParamInfo<StepFault>& row) { return row.param.name; });

// "-- Step NN -- " + text.
std::string Numbered(int step, const std::string& text) {
  return test_support::NumberedSteps(step, {text}).front();
}

// The steps of editions B and C from the download on, numbered from
// `first` (the download step): a fault in each.
std::vector<StepFault> DownloadAndLlf(int edition, int first, const char* vendor) {
  const json read = Refused(kAtaVendorRead);
  const json write = Refused(kAtaVendorWrite);
  const json control = Refused(kAtaVendorControl);
  struct Step {
    const char* name;
    const char* at;
    bool after;
    json fault;
    std::string text;
  };
  const std::vector<Step> steps = {
      {"Download", "DownloadSpi", false, control, "Download Spi  -> Erase nor flash fail"},
      {"Settings", "WriteSettingToSip", false, read, "Set Flash Type  -> Fail"},
      // Edition C writes its ROM configuration word (a refusal only
      // logged) between the settings and the tag.
      {"LlfTag", "WriteSettingToSip", true, RefusedVendor(kAtaVendorWrite, edition == 2 ? 2 : 1),
       ""},
      {"ResetToSpiCode", "ResetDeviceToSpiCode", false, control,
       "Reset Device to SPI Code  -> Device reboot fail"},
      {"FlashType", "CheckFlashType", false, read, "Check Flash Type  -> Get device mode fail"},
      {"Banka1", "DownloadBanka1", false, write,
       "Download banka1  -> Write block(0x80100000) fail"},
      {"Config", "DownloadConfig", false, write,
       "Load Configure File  -> Write block(0xaff06000) fail"},
      {"FcTable", "DownloadFcTable", false, write,
       "Download FC Table  ->Download parser tables fail."},
      {"LlfInit", "LlfInit", false, read, "Llf Init -> Llf get response fail"},
      {"Llf", "DoLlf", false, kLlfError, "Do LLF  -> Fail  --  Flash fail. ErrorCode: 0x0100"}};
  std::vector<StepFault> rows;
  rows.reserve(steps.size());
  int step = first;
  for (const Step& each : steps) {
    // A failed tag write leaves the untitled "Device operation fail".
    rows.push_back(StepFault{
        each.name, edition, each.at, each.after, each.fault,
        each.text.empty() ? "Device operation fail" : Numbered(step, each.text), step, vendor});
    ++step;
  }
  return rows;
}

std::vector<StepFault> With(std::vector<StepFault> head, const std::vector<StepFault>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The reset to the ROM code and the LLF mode of editions B and C, numbered
// from `first`.
std::vector<StepFault> ResetAndLlfMode(int edition, int first) {
  return {StepFault{"Reset", edition, "ResetDevice", false, Refused(kAtaVendorControl),
                    Numbered(first, "Reset Device  -> Device reboot fail"), first},
          StepFault{"LlfMode", edition, "SwitchToLlfMode", false, Refused(kAtaVendorControl),
                    Numbered(first + 1,
                             "Switch To Llf Mode  ->   Set device to llf mode fail, SPI lock ?"),
                    first + 1}};
}

constexpr char kPlain[] = "0x041D2010";
constexpr char kImprove[] = "0x041D7010";

// Edition B counts from step 1: the reset to its ROM code and the LLF mode
// before its download.
INSTANTIATE_TEST_SUITE_P(
    EditionB, Qc1300ChainFaults,
    ::testing::ValuesIn(With(ResetAndLlfMode(1, 1), DownloadAndLlf(1, 3, kPlain))),
    [](const ::testing::TestParamInfo<StepFault>& row) { return row.param.name; });

// Edition C's plain chain tags the drive first (no step before it to arm
// after: armed before the chain), resets it and enters the LLF mode.
INSTANTIATE_TEST_SUITE_P(
    EditionC, Qc1300ChainFaults,
    ::testing::ValuesIn(With(With({StepFault{"FirstTag", 2, "", false, Refused(kAtaVendorWrite),
                                             "Device operation fail", 0}},
                                  ResetAndLlfMode(2, 1)),
                             DownloadAndLlf(2, 3, kPlain))),
    [](const ::testing::TestParamInfo<StepFault>& row) { return row.param.name; });

// Edition C's Improve chain: the reset alone before the download.
INSTANTIATE_TEST_SUITE_P(
    EditionCImprove, Qc1300ChainFaults,
    ::testing::ValuesIn(With({StepFault{
                                 "Reset", 2, "ResetDevice", false, Refused(kAtaVendorControl),
                                 Numbered(0, "Reset Device  -> Device reboot fail"), 0, kImprove}},
                             DownloadAndLlf(2, 1, kImprove))),
    [](const ::testing::TestParamInfo<StepFault>& row) { return row.param.name; });

}  // namespace
}  // namespace qc1300_test
