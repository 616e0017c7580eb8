// The QC1200 line's LLF and MP flows. A drive in ROM or EA code takes the
// normal chain, which stops for each power cycle it needs - after the tag is
// cleared (EA code), after the SPI download - and resumes from the state it
// posted; a drive running its full firmware takes the whole-system chain,
// which leaves the pending update's record in the NOR and sends the drive
// back to its ROM code. A drive that runs its full firmware when the LLF
// stage resumes, its settings words written, went through that LLF before
// the power went: the stage ends with what the LLF leaves to do, its done
// word.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "MessageText.h"
#include "Messages.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "QrxSSD.h"
#include "StepTextIds.h"

namespace {

constexpr int kNormalChainSteps = 11;
constexpr int kResumedChainSteps = 10;
constexpr int kWholeSystemSteps = 10;
constexpr int kRomResetSteps = 15;
// Steps already counted when a chain resumes after its power cycle.
constexpr int kStepsBeforeSpi = 2;
constexpr int kStepsBeforeLlf = 3;
// And before the LLF stage's last step, the LLF: the settings words, the
// flash type check, banka1, the configuration, the tables, the LLF init.
constexpr int kStepsBeforeDoLlf = kStepsBeforeLlf + 6;

}  // namespace

BOOL MPTestOperationQC1200Nvme::StartMPNormalWithoutBridge() {
  ResetMPAddress();
  m_nStep = 0;
  m_nStepCount = kNormalChainSteps;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n",
             L"MPTestOperationQC1200Nvme::StartMPNormalWithoutBridge", m_nDut, m_nStartState);
  bool spiPart = true;
  if (m_nStartState == DEVICE_STATE_ROM_RESET_DONE) {
    m_nStep = kStepsBeforeSpi;
    m_nStepCount = kResumedChainSteps;
  } else if (m_nStartState == DEVICE_STATE_SPI_DONE) {
    m_nStep = kStepsBeforeLlf;
    m_nStepCount = kResumedChainSteps;
    spiPart = false;
  } else if (m_bDlMode && m_bEaMode) {
    // The SPI code runs: it loses its tag, and the next power-on starts the
    // ROM code.
    const bool passed =
        ChainStep(DownloadBanka1()) && ChainStep(SwitchToLlfMode()) && ChainStep(ClearSpiTag());
    return passed ? StopForPowerCycle(DEVICE_STATE_ROM_RESET_DONE) : FinishChain(0, 0);
  } else if (m_bDlMode && !ChainStep(SwitchToLlfMode())) {
    return FinishChain(0, 0);
  }
  if (spiPart && m_bDlMode) {
    return ChainStep(DownloadSpi()) ? StopForPowerCycle(DEVICE_STATE_SPI_DONE) : FinishChain(0, 0);
  }
  return FinishLlfPart((!m_bDlMode || ChainStep(WriteSettingToSip())) &&
                       ChainStep(CheckFlashType()));
}

BOOL MPTestOperationQC1200Nvme::FinishLlfPart(bool passed) {
  passed = passed && ChainStep(DownloadBanka1()) && ChainStep(DownloadConfig()) &&
           ChainStep(DownloadFcTable()) &&
           ChainStep(LlfInit(m_nLlfInitWaitTime, m_nLlfInitTimeout));
  if (passed) {
    passed = ChainStep(DoLlf());
    UpdateProgress(100);
  }
  return FinishChain(passed ? 1 : 0, DEVICE_STATE_IDLE);
}

BOOL MPTestOperationQC1200Nvme::FinishLlfThatRan() {
  m_nStep = kStepsBeforeDoLlf;
  m_nStepCount = kResumedChainSteps;
  DebugPrint(L"%s -> [DUT %d] State %d, and the drive runs its firmware: its LLF ran\n",
             L"MPTestOperationQC1200Nvme::FinishLlfThatRan", m_nDut, m_nStartState);
  const bool passed = ChainStep(DoLlfAfterItRan());
  UpdateProgress(100);
  return FinishChain(passed ? 1 : 0, DEVICE_STATE_IDLE);
}

bool MPTestOperationQC1200Nvme::ResumesPastItsLlf(int startState) {
  // The stage runs in the SPI code, and writes the settings words that the
  // SPI download left erased before anything else. A drive that shows its
  // whole capacity then runs the system the LLF wrote; one that does so
  // with its words still erased runs a system it had before the stage,
  // which never began on it.
  m_bLlfRanBeforeResume = startState == DEVICE_STATE_SPI_DONE && m_pSsd != nullptr &&
                          m_pSsd->m_bLlfInfoValid && LlfStageSettingsWritten();
  return m_bLlfRanBeforeResume;
}

BOOL MPTestOperationQC1200Nvme::StartMPWholeSystemWithoutBridge() {
  ResetMPAddress();
  if (m_nStartState == DEVICE_STATE_SPI_DONE && m_bLlfRanBeforeResume) return FinishLlfThatRan();
  m_nStep = 0;
  m_nStepCount = kWholeSystemSteps;
  if (!ChainStep(SwitchToLlfMode()) || !ChainStep(ClearSpiTag())) return FinishChain(0, 0);
  if (!ChainStep(SaveUpdateRecord())) {
    // The record keeps no text of its own: the tag step's pass must not stand.
    SetDeviceInfo(GetMessageText(kTextDeviceOperationFail));
    return FinishChain(0, 0);
  }
  return StopForPowerCycle(DEVICE_STATE_ROM_RESET_DONE);
}

BOOL MPTestOperationQC1200Nvme::StartRomResetFlowWithoutBridge() {
  ResetMPAddress();
  m_nStepCount = kRomResetSteps;
  const bool passed = (m_bWholeSystem || !m_bEaMode || ChainStep(DownloadBanka1())) &&
                      ChainStep(SwitchToLlfMode()) && ChainStep(ClearSpiTag());
  return FinishChain(passed ? 1 : 0, DEVICE_STATE_IDLE);
}

BOOL MPTestOperationQC1200Nvme::ResetDeviceToSpiCode() { return 0; }

BOOL MPTestOperationQC1200Nvme::ResetDevice(int, int) { return 0; }

BOOL MPTestOperationQC1200Nvme::RescanDevice() {
  return RescanFirstChild(L"MPTestOperationQC1200Nvme::RescanDevice", true);
}
