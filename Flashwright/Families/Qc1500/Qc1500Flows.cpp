// The QC1500 line's flows. A drive running its full firmware takes the
// whole-system chain: the LLF mode patch, which the controller keeps across
// the power cycle so that the drive then runs its SPI code. The normal chain
// destroys the system block, and stops for a power cycle after the tag is
// cleared (SPI code) and after the SPI download; its LLF part writes the
// settings into the OTP when the flash part was known only by its padded ID.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "MessageText.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr int kChainSteps = 10;
constexpr int kRomResetSteps = 15;

}  // namespace

BOOL MPTestOperationQC1500Nvme::StartMPNormalWithoutBridge() {
  ResetMPAddress();
  m_nStep = 0;
  m_nStepCount = kChainSteps;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n",
             L"MPTestOperationQC1500Nvme::StartMPNormalWithoutBridge", m_nDut, m_nStartState);
  bool spiPart = m_nStartState != DEVICE_STATE_SPI_DONE;
  if (spiPart && m_nStartState != DEVICE_STATE_ROM_RESET_DONE && m_bDlMode) {
    if (!ChainStep(DestroySblock())) return FinishChain(0, 0);
    if (m_bEaMode) {
      // The SPI code runs: it loses its tag, and the next power-on starts
      // the ROM code.
      const bool passed =
          ChainStep(DownloadBanka1()) && ChainStep(SwitchToLlfMode()) && ChainStep(ClearSpiTag());
      return passed ? StopForPowerCycle(DEVICE_STATE_ROM_RESET_DONE) : FinishChain(0, 0);
    }
    if (!ChainStep(SwitchToLlfMode())) return FinishChain(0, 0);
  }
  if (spiPart && m_bDlMode) {
    const bool passed = ChainStep(DownloadSpi()) && ChainStep(WriteSettingToSip());
    return passed ? StopForPowerCycle(DEVICE_STATE_SPI_DONE) : FinishChain(0, 0);
  }
  // The request that found the part ended before the power cycle.
  if (!m_bDlMode) RestoreOtpUpdatePadding();
  return FinishLlfPart(m_bDlMode
                           ? ChainStep(CheckFlashType())
                           : (!m_bProgramEfuse || !OtpStepDue() || ChainStep(WriteSettingToOtp())));
}

bool MPTestOperationQC1500Nvme::ResumesPastItsLlf(int) { return false; }

BOOL MPTestOperationQC1500Nvme::StartMPWholeSystemWithoutBridge() {
  ResetMPAddress();
  m_nStep = 0;
  m_nStepCount = kChainSteps;
  if (!ChainStep(SwitchToLlfMode())) return FinishChain(0, 0);
  return StopForPowerCycle(DEVICE_STATE_LLF_MODE_SET);
}

BOOL MPTestOperationQC1500Nvme::StartRomResetFlowWithoutBridge() {
  ResetMPAddress();
  m_nStepCount = kRomResetSteps;
  bool passed = true;
  if (!m_bWholeSystem) {
    passed = ChainStep(DestroySblock()) && (!m_bEaMode || ChainStep(DownloadBanka1()));
  }
  passed = passed && ChainStep(SwitchToLlfMode()) && ChainStep(ClearSpiTag());
  return FinishChain(passed ? 1 : 0, DEVICE_STATE_IDLE);
}

BOOL MPTestOperationQC1500Nvme::SwitchToLlfMode() {
  const auto patchAndSwitch = [this](StepRun& run) -> BOOL {
    const BOOL passed =
        SetModeBitsAndLlfMode(run.Title(), L"MPTestOperationQC1500Nvme::SwitchToLlfMode");
    if (passed) SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
    return passed;
  };
  return RunStep(MP_STEP_SWITCH_TO_LLF_MODE, {.end = StepFrame::End::AfterCloseEvenUnopened},
                 patchAndSwitch);
}
