// The QC1100 SATA controller's MP chains. The SATA drive reboots into its
// new code on its own, so a chain runs to its end without a power cycle
// and posts no device state; only a whole-system drive that stopped after
// its SPI download resumes, with the LLF phase alone.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "Qc1100/MPTestOperationQC1100Sata.h"

namespace {

constexpr int kUnlockDlModeSteps = 11;
constexpr int kDlModeSteps = 9;
constexpr int kWholeSystemDlModeSteps = 14;
constexpr int kWholeSystemSteps = 11;
constexpr int kLlfPhaseSteps = 5;
constexpr int kRomResetWholeSystemSteps = 5;
constexpr int kRomResetUnlockSteps = 3;
// The whole-system chain's first LLF init waits a third of the setting.
constexpr int kWholeSystemInitWaitDivisor = 3;

}  // namespace

BOOL MPTestOperationQC1100Sata::StartMPNormalWithoutBridge() {
  m_nStep = 0;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n",
             L"MPTestOperationQC1100Sata::StartMPNormalWithoutBridge", m_nDut, m_nStartState);
  bool passed = true;
  // The SPI phase: back to the ROM code (an edition C or D controller in EA
  // mode needs its SPI unlocked first), new SPI code and its settings, and
  // the reboot into it. Without DL_MODE the step count stays as it was.
  if (m_bDlMode) {
    if (m_bEaMode && IsIcEditionCOrD()) {
      m_nStepCount = kUnlockDlModeSteps;
      passed = ChainStep(DownloadBanka1ForUnlockSpi()) && ChainStep(SwitchToLlfMode());
    } else {
      m_nStepCount = kDlModeSteps;
    }
    passed = passed && ChainStep(ResetDeviceToRomCode()) && ChainStep(DownloadSpi()) &&
             ChainStep(WriteSettingToSip()) && ChainStep(ResetDeviceToSpiCode());
  }
  passed = passed && RunLlfPhase();
  return FinishChainWithoutState(passed ? 1 : 0);
}

BOOL MPTestOperationQC1100Sata::StartMPWholeSystemWithoutBridge() {
  m_nStep = 0;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n",
             L"MPTestOperationQC1100Sata::StartMPWholeSystemWithoutBridge", m_nDut, m_nStartState);
  bool passed = true;
  if (m_nStartState == DEVICE_STATE_SPI_DONE) {
    m_nStepCount = kLlfPhaseSteps;
  } else {
    // The full firmware goes first: its partitions, then the NAND it formatted.
    m_nStepCount = m_bDlMode ? kWholeSystemDlModeSteps : kWholeSystemSteps;
    passed =
        ChainStep(DeletePartitionInfo()) && ChainStep(SwitchToLlfMode()) &&
        ChainStep(DownloadConfig()) &&
        ChainStep(LlfInit(m_nLlfInitWaitTime / kWholeSystemInitWaitDivisor, m_nLlfInitTimeout)) &&
        ChainStep(EraseNandFlash(kEraseAll));
    if (passed && m_bDlMode) {
      passed = ChainStep(ResetDeviceToRomCode()) && ChainStep(DownloadSpi()) &&
               ChainStep(WriteSettingToSip());
    }
    passed = passed && ChainStep(ResetDevice(kRebootToFirmware));
  }
  passed = passed && RunLlfPhase();
  return FinishChainWithoutState(passed ? 1 : 0);
}

BOOL MPTestOperationQC1100Sata::StartRomResetFlow() { return StartRomResetFlowWithoutBridge(); }

BOOL MPTestOperationQC1100Sata::StartRomResetFlowWithoutBridge() {
  m_nStep = 0;
  bool passed = true;
  if (m_bWholeSystem) {
    m_nStepCount = kRomResetWholeSystemSteps;
    passed =
        ChainStep(SwitchToLlfMode()) && ChainStep(DownloadConfig()) &&
        ChainStep(LlfInit(m_nLlfInitWaitTime / kWholeSystemInitWaitDivisor, m_nLlfInitTimeout)) &&
        ChainStep(EraseNandFlash(kEraseAll));
  } else if (m_bEaMode && IsIcEditionCOrD()) {
    m_nStepCount = kRomResetUnlockSteps;
    passed = ChainStep(DownloadBanka1ForUnlockSpi()) && ChainStep(SwitchToLlfMode());
  }
  passed = passed && ChainStep(ResetDeviceToRomCodeByReg());
  return FinishChainWithoutState(passed ? 1 : 0);
}
