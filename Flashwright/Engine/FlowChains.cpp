// The LLF and mass-production flows as chains of steps. A drive in ROM or EA
// mode takes the normal chain, which stops at each power cycle it needs
// (the ROM reset, the SPI download) with the state to resume from; a drive
// running its full firmware takes the whole-system chain back to its ROM
// code.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "OperationOwner.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr int kNormalChainSteps = 15;
constexpr int kLlfPhaseSteps = 5;
constexpr int kWholeSystemSteps = 5;
// The whole-system chain's LLF init waits a third of the setting.
constexpr int kWholeSystemInitWaitDivisor = 3;

}  // namespace

void MPTestOperation::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pOwnerWnd != nullptr) (void)m_pOwnerWnd->PostMessage(message, wParam, lParam);
}

bool MPTestOperation::ChainStep(BOOL passed) {
  Sleep(static_cast<DWORD>(m_nStepDelayMs > 0 ? m_nStepDelayMs : 0));
  if (!passed) return false;
  ++m_nStep;
  return true;
}

void MPTestOperation::PostDeviceState(DWORD state) {
  if (m_pOwnerWnd == nullptr) return;
  const auto post = [this, state] {
    PostToOwner(WM_SET_DEVICE_STATE, static_cast<WPARAM>(state), 0);
  };
  if (OperationWorker* worker = Worker()) {
    worker->m_keptWorkHold.PostState(true, post);
  } else {
    post();
  }
}

BOOL MPTestOperation::FinishChainWithoutState(BOOL result) {
  // A failed step's text stays, unless the firmware log is kept.
  if (!result && m_bDebugMode) (void)SaveLogInfo();
  PostToOwner(WM_MP_FINISHED, static_cast<WPARAM>(m_nDut), result);
  return result;
}

BOOL MPTestOperation::FinishChain(BOOL result, int passState) {
  (void)FinishChainWithoutState(result);
  if (result) {
    PostDeviceState(static_cast<DWORD>(passState));
  } else {
    PostToOwner(WM_MP_FLOW_FAIL, 0, 0);
  }
  return result;
}

BOOL MPTestOperation::StopForPowerCycle(int resumeState) {
  PostDeviceState(static_cast<DWORD>(resumeState));
  return 1;
}

bool MPTestOperation::ResumesInRomCode() const {
  if (m_nStartState != DEVICE_STATE_ROM_RESET_DONE) return false;
  if (!m_bEaMode) return true;
  // The state says the ROM code runs, the drive runs its SPI code: its power
  // went after the SPI phase tagged new SPI code and before the settings
  // words were written, which only the SPI phase writes. Resuming would skip
  // that phase for good; the drive starts over as a fresh flow would.
  DebugPrint(L"%s -> [DUT %d] State %d, but the drive runs its SPI code: starting over\n",
             L"MPTestOperation::ResumesInRomCode", m_nDut, m_nStartState);
  return false;
}

bool MPTestOperation::ResumesPastItsLlf(int) { return false; }

BOOL MPTestOperation::StartOperationWithoutBridge(int startState) {
  // Every family's flow starts here, on the configuration the request
  // loaded for it: one whose file could not be read fails the flow's
  // configuration step first, before any step reaches the drive, whatever
  // the chain and the stage. Only a stage that has nothing but its end left
  // (its LLF ran before the power went) needs no configuration.
  const CString& unread = NandFlashConfig::UnreadConfigPath();
  if (!unread.IsEmpty() && !ResumesPastItsLlf(startState)) {
    return RefuseFlowWithoutConfiguration(unread);
  }
  if (!IsDeviceWholeSystem(&m_bWholeSystem) || !IsRunInForceLlf(&m_bForceLlf) ||
      !IsRunInEaMode(&m_bEaMode)) {
    SetDeviceInfo(GetMessageText(kTextCheckDeviceFail));
    return EndBeforeTheChain();
  }
  m_nStartState = startState;
  return StartMPWithoutBridge();
}

BOOL MPTestOperation::RefuseFlowWithoutConfiguration(const CString& path) {
  DebugPrint(L"%s -> [DUT %d] The flow's configuration was not read: %s\n",
             L"MPTestOperation::StartOperationWithoutBridge", m_nDut, path.GetString());
  m_nStep = 0;
  // The step's own failure text, as when its image is missing; the frame
  // opens nothing, so the drive is not touched.
  (void)RunStep(MP_STEP_LOAD_CONFIGURE_FILE, {.opener = StepFrame::Opener::Helpers},
                [&](StepRun& run) -> BOOL {
                  SetDeviceInfo(GetMessageText(kTextCheckFileFail), run.Title().GetString(),
                                path.GetString());
                  return 0;
                });
  return EndBeforeTheChain();
}

BOOL MPTestOperation::EndBeforeTheChain() {
  // No step of a chain ran: no firmware log to keep, and the state the
  // flow was requested from stays as it was.
  PostToOwner(WM_MP_FINISHED, static_cast<WPARAM>(m_nDut), 0);
  return 0;
}

BOOL MPTestOperation::StartMPWithoutBridge() {
  return m_bWholeSystem ? StartMPWholeSystemWithoutBridge() : StartMPNormalWithoutBridge();
}

BOOL MPTestOperation::StartMPNormalWithoutBridge() {
  m_nStepCount = kNormalChainSteps;
  m_nStep = 0;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n", L"MPTestOperation::StartMPNormalWithoutBridge",
             m_nDut, m_nStartState);
  const bool romResetDone = ResumesInRomCode();
  const bool spiDone = m_nStartState == DEVICE_STATE_SPI_DONE;
  if (spiDone) m_nStepCount = kLlfPhaseSteps;
  // The ROM-reset phase: an EA-mode drive goes back to its ROM code first
  // (an edition C or D controller needs its SPI unlocked and LLF mode).
  if (!romResetDone && !spiDone && m_bDlMode && m_bEaMode) {
    const bool passed = (!IsIcEditionCOrD() || (ChainStep(DownloadBanka1ForUnlockSpi()) &&
                                                ChainStep(SwitchToLlfMode()))) &&
                        ChainStep(ResetDeviceToRomCode());
    return passed ? StopForPowerCycle(DEVICE_STATE_ROM_RESET_DONE) : FinishChain(0, 0);
  }
  // The SPI phase: new SPI code and its settings for a drive in ROM code.
  if (!spiDone && m_bDlMode && !m_bEaMode) {
    const bool passed = ChainStep(DownloadSpi()) && ChainStep(WriteSettingToSip());
    return passed ? StopForPowerCycle(DEVICE_STATE_SPI_DONE) : FinishChain(0, 0);
  }
  const bool passed = RunLlfPhase();
  return FinishChain(passed ? 1 : 0, DEVICE_STATE_IDLE);
}

bool MPTestOperation::RunLlfPhase() {
  bool passed = ChainStep(m_bProgramEfuse ? WriteSettingToEfuse() : CheckFlashType()) &&
                ChainStep(DownloadBanka1()) && ChainStep(DownloadConfig()) &&
                ChainStep(LlfInit(m_nLlfInitWaitTime, m_nLlfInitTimeout));
  if (passed) {
    passed = ChainStep(DoLlf());
    UpdateProgress(100);
  }
  return passed;
}

BOOL MPTestOperation::StartMPWholeSystemWithoutBridge() {
  m_nStepCount = kWholeSystemSteps;
  m_nStep = 0;
  // Every step that runs counts here, the failing one too.
  auto counted = [this](BOOL passed) {
    (void)ChainStep(1);
    return passed != 0;
  };
  const bool passed =
      counted(SwitchToLlfMode()) && counted(DownloadConfig()) &&
      counted(LlfInit(m_nLlfInitWaitTime / kWholeSystemInitWaitDivisor, m_nLlfInitTimeout)) &&
      counted(EraseNandFlash(kEraseAll)) && counted(ResetDeviceToRomCode());
  // The drive is back in its ROM code with its NAND erased: far from done.
  // It stops for its power cycle as the normal chain's stops do, without a
  // pass that would tell the person the flow had ended and clear what the
  // logon's resumed flow reads.
  return passed ? StopForPowerCycle(DEVICE_STATE_ROM_RESET_DONE) : FinishChain(0, 0);
}
