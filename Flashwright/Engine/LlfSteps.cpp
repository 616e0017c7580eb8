// The LLF steps: the switch into LLF mode, the loader's initialisation, the
// NAND erase, the low-level format with its bank image, and the destruction
// of the system block. Each step waits for the firmware through the LLF
// response (LlfResponse.cpp).
#include "ControllerFamily.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "OperationOwner.h"
#include "PaddedImage.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// The erase waits a fixed minute, whatever the settings say.
constexpr int kEraseRounds = 30;
// 30 rounds × 2000 ms gives 60000 ms.
constexpr int kErasePauseMs = 2000;
// The size each response is read into here, the same 512 bytes LlfResponse.cpp reads.
constexpr DWORD kBlockBytes = 512;
// The system block goes with the execute command (3, 0, 0) of the loader.
constexpr BYTE kExecuteDestroySblock = 3;
// The pause between writing a register and reading it back.
constexpr int kRegisterPauseMs = 50;
// The destruction waits 1000 ms, then reads up to 100 times with 50 ms after each running answer:
// about 1 s + 100 × 50 ms = 6 s, plus the reads themselves.
constexpr int kSblockFirstPauseMs = 1000;
constexpr int kSblockRounds = 100;
constexpr int kSblockRetryPauseMs = 50;
using ControllerFamily::kModeRegister;
// The controller takes a second to apply the mode register's LLF bits.
constexpr int kModeBitsSettleMs = 1000;

}  // namespace

BOOL MPTestOperation::SwitchToLlfMode() {
  // The step ends no step: the chain's next step posts the progress.
  return RunStep(MP_STEP_SWITCH_TO_LLF_MODE,
                 {.opener = StepFrame::Opener::Helpers, .end = StepFrame::End::Never},
                 [&](StepRun& run) { return SetLlfModeOpened(run.Title()); });
}

// `opened` is set before anything is sent, so a caller can tell a drive that did not open from a
// mode switch that failed.
BOOL MPTestOperation::SetLlfModeOpened(const CString& title, bool* opened) {
  const DriveSession session(m_pSsd);
  if (opened != nullptr) *opened = session.IsOpen();
  if (!session.IsOpen()) {
    SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
    return 0;
  }
  const BOOL result = m_pSsd->DeviceSetFwMode(kLlfModeOn) ? 1 : 0;
  SetDeviceInfo(GetMessageText(result ? kTextPass : kTextSetLlfModeFail), title.GetString());
  return result;
}

// Reads the mode register and ORs the LLF bits in, so its other bits stay as the controller had
// them. The switch into LLF mode comes only after the settle pause.
BOOL MPTestOperation::SetModeBitsAndLlfMode(const CString& title, const wchar_t* where) {
  DWORD mode = 0;
  if (!m_pSsd->DeviceReadReg(kModeRegister, sizeof(mode), &mode)) {
    SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(), kModeRegister);
    return 0;
  }
  mode |= ControllerFamily::kModeLlfBits;
  // Widened because %I64X expects a 64-bit argument.
  DebugPrint(L"%s -> [DUT %d] PatchValue = 0x%I64X\n", where, m_nDut,
             static_cast<unsigned long long>(mode));
  if (!m_pSsd->DeviceWriteReg(kModeRegister, sizeof(mode), &mode)) {
    SetDeviceInfo(GetMessageText(kTextWriteRegFail), title.GetString(), kModeRegister);
    return 0;
  }
  Sleep(kModeBitsSettleMs);
  if (!m_pSsd->DeviceSetFwMode(kLlfModeOn)) {
    SetDeviceInfo(GetMessageText(kTextSetLlfModeFail), title.GetString());
    return 0;
  }
  return 1;
}

BOOL MPTestOperation::LlfInit(int waitMs, int timeoutMs) {
  const wchar_t* where = L"MPTestOperation::LlfInit";
  DebugPrint(L"%s -> [DUT %d] waitTime: %d, timeout: %d\n", where, m_nDut, waitMs, timeoutMs);
  return RunStep(MP_STEP_LLF_INIT, {}, [&](StepRun& run) {
    return InitLlfAndAwait(run.Title(), where, waitMs, timeoutMs);
  });
}

BOOL MPTestOperation::InitLlfAndAwait(const CString& title, const wchar_t* where, int settleMs,
                                      int timeoutMs) {
  if (!m_pSsd->DeviceLlfInit(kLlfInitAll, kLlfInitAll)) {
    DebugPrint(L"%s -> [DUT %d] Llf init fail\n", where, m_nDut);
    SetDeviceInfo(L"%s Llf init fail", title.GetString());
    return 0;
  }
  // A negative settle time is taken as no pause.
  Sleep(static_cast<DWORD>(settleMs > 0 ? settleMs : 0));
  // The timeout becomes rounds of the poll interval, with the remainder dropped: a 60000 ms
  // timeout at 500 ms gives 120 rounds. A timeout shorter than the interval gives 0 rounds, which
  // is reported as a timeout.
  return AwaitLlfCommand(title, timeoutMs / m_nLlfPollInterval, m_nLlfPollInterval,
                         L"LLF init get error, resp data:", LlfErrorText::Category);
}

BOOL MPTestOperation::EraseNandFlash(int mode) {
  return RunStep(MP_STEP_ERASE_NAND_FLASH, {}, [&](StepRun& run) -> BOOL {
    // Only the low byte of `mode` is sent.
    if (!m_pSsd->DeviceLlfEraseNand(mode & 0xFF)) {
      SetDeviceInfo(GetMessageText(kTextEraseNandFail), run.Title().GetString());
      return 0;
    }
    return AwaitLlfCommand(run.Title(), kEraseRounds, kErasePauseMs,
                           L"Erase nand falsh get error, resp data:", LlfErrorText::CodeBytes);
  });
}

BOOL MPTestOperation::DoLlf() {
  return RunStep(MP_STEP_DO_LLF, StepFrame::HelpersOpen(),
                 [&](StepRun& run) { return LoadBankImageAndFormat(run.Title()); });
}

BOOL MPTestOperation::LoadBankImageAndFormat(const CString& title, bool donePasses) {
  const wchar_t* where = L"MPTestOperation::DoLlf";
  const OperationOwner* owner = Owner();
  // Without an owner, the bank image name alone is the path.
  const CString path = (owner != nullptr ? owner->m_strFwPath : CString()) + m_strBankImageName;
  DebugPrint(L"%s -> [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
  BankImageLlf plan;
  // The caller's check gives the pass.
  if (!donePasses) plan.whenDone = []() -> BOOL { return 1; };
  return FormatWithBankImage(title, path, plan);
}

BOOL MPTestOperation::FormatWithBankImage(const CString& title, const CString& path,
                                          const BankImageLlf& plan) {
  // Measured in the step's prepare stage and loaded in its body; a failed measure stops the step
  // before the body runs.
  PaddedImage image;
  const auto measure = [&](StepRun& run) {
    return image.Measure(*this, run.Title(), path) ? StepGo::On : StepGo::Stop;
  };
  // Inside DoLlf's step the format is no step of its own.
  const StepFrame::End end = !plan.beginsStep           ? StepFrame::End::Never
                             : plan.closesBeforeJudging ? StepFrame::End::AfterClose
                                                        : StepFrame::End::BeforeClose;
  const StepFrame frame = {
      .begin = plan.beginsStep ? StepFrame::Begin::BeforeBody : StepFrame::Begin::TitleOnly,
      .prepare = measure,
      .end = end};
  return RunStep(title, frame, [&](StepRun& run) -> BOOL {
    if (!SendBankImageAndLlfAll(run.Title(), image)) return 0;
    if (plan.settleMs > 0) Sleep(static_cast<DWORD>(plan.settleMs));
    BYTE response[kBlockBytes] = {};
    // Polls with the configured count and interval, not with a timeout given by the caller.
    const LlfPoll poll = PollLlfResponse(m_nLlfPollCount, m_nLlfPollInterval, response, plan.reads);
    if (poll == LlfPoll::Done && plan.whenDone) {
      // Closing first lets whenDone judge the drive after the run has closed; its result is the
      // step's.
      if (plan.closesBeforeJudging) run.Close();
      return plan.whenDone();
    }
    return ReportLlfPoll(run.Title(), poll, response, L"Do llf get error, resp data:",
                         plan.errorText);
  });
}

BOOL MPTestOperation::SendBankImageAndLlfAll(const CString& title, PaddedImage& image) {
  if (!image.Load(*this, title)) return 0;
  // Writes the padded length, not the file's own length, at the bank image address, and only then
  // starts the format.
  if (!WriteVerifiedPieces(title, m_dwBankImageAddress, image.Data(), image.Padded(),
                           {.keepMismatch = true}))
    return 0;
  if (!m_pSsd->DeviceLlfAll()) {
    SetDeviceInfo(GetMessageText(kTextLlfAllFail), title.GetString());
    return 0;
  }
  return 1;
}

BOOL MPTestOperation::SetRegisterVerified(const CString& title, DWORD address, DWORD value) {
  if (!m_pSsd->DeviceWriteReg(address, sizeof(value), &value)) {
    SetDeviceInfo(GetMessageText(kTextWriteRegFail), title.GetString(), address);
    return 0;
  }
  Sleep(kRegisterPauseMs);
  // Starts as the complement of `value`, so a read that leaves the buffer untouched cannot pass as
  // a match.
  DWORD readBack = ~value;
  if (!m_pSsd->DeviceReadReg(address, sizeof(readBack), &readBack)) {
    SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(), address);
    return 0;
  }
  if (readBack != value) {
    SetDeviceInfo(GetMessageText(kTextCompareRegFail), title.GetString(), address);
    return 0;
  }
  return 1;
}

BOOL MPTestOperation::DestroySblock() {
  return DestroySblockBy(
      L"MPTestOperation::DestroySblock",
      {.command = kExecuteDestroySblock, .parameter = 0, .window = 0, .errorPasses = false});
}

// The shifts are read in the prepare stage, before the step's body; the register write must be
// verified before the execute command is sent, and `&&` skips the command when it is not.
BOOL MPTestOperation::DestroySblockBy(const wchar_t* where, const SblockExecute& execute) {
  DWORD shifts = 0;
  const auto readShifts = [&](StepRun& /*run*/) {
    shifts = GetSlcPageBlockShift();
    return StepGo::On;
  };
  return RunStep(MP_STEP_CLEAR_SYSTEM_BLOCK,
                 {.prepare = readShifts, .end = StepFrame::End::AfterClose},
                 [&](StepRun& run) -> BOOL {
                   return SetRegisterVerified(run.Title(), m_dwLlfParamAddress, shifts) &&
                          AwaitSblockDestroyed(run.Title(), where, execute);
                 });
}

BOOL MPTestOperation::AwaitSblockDestroyed(const CString& title, const wchar_t* where,
                                           const SblockExecute& execute) {
  // A failed execute shows the failure text without the step's title.
  if (!m_pSsd->DeviceLlfExecute(execute.command, execute.parameter, execute.window)) {
    SetDeviceInfo(GetMessageText(kTextDeviceOperationFail));
    return 0;
  }
  Sleep(kSblockFirstPauseMs);
  BYTE response[kBlockBytes] = {};
  for (int round = 0; round < kSblockRounds; ++round) {
    DebugPrint(L"%s -> [DUT %d] Retry to get resp: %d\n", where, m_nDut, round);
    if (!m_pSsd->DeviceLlfResp(kBlockBytes, response)) {
      // The block may or may not be gone: the step says it failed, as a
      // response that never comes does.
      DebugPrint(L"%s -> [DUT %d] Llf response fail\n", where, m_nDut);
      SetDeviceInfo(GetMessageText(kTextDeviceOperationFail));
      return 0;
    }
    // A running answer pauses 50 ms before the next read. An error passes only when `errorPasses`
    // is set; destruction of the system block uses it unset.
    switch (CheckFwProgress(response, kBlockBytes)) {
      case kFwProgressDone:
        DebugPrint(L"%s -> [DUT %d] Destory sblock success\n", where, m_nDut);
        SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
        return 1;
      case kFwProgressError:
        DebugPrint(L"%s -> [DUT %d] Llf response get error\n", where, m_nDut);
        if (!execute.errorPasses) {
          SetDeviceInfo(GetMessageText(kTextDeviceOperationFail));
          return 0;
        }
        SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
        return 1;
      default: Sleep(kSblockRetryPauseMs); break;
    }
  }
  // Reached after all 100 rounds came back running.
  SetDeviceInfo(GetMessageText(kTextDeviceOperationFail));
  return 0;
}
