// MPTestOperationQC1400Sata: the ROM reset (no flow starts it). A
// whole-system drive is taken back to LLF mode with its NAND erased; a
// drive in EA mode is reset first; either way the SPI tag and settings go.
#include "Qc1400/MPTestOperationQC1400Sata.h"

namespace {

constexpr int kRomResetSteps = 15;
constexpr int kRebootToRom = 0;
constexpr int kRebootToFirmware = 2;
constexpr int kEraseAll = 1;

}  // namespace

BOOL MPTestOperationQC1400Sata::StartRomResetFlowWithoutBridge() {
  m_nStepCount = kRomResetSteps;
  m_nStep = 0;
  bool passed = true;
  if (m_bWholeSystem) {
    passed = ChainStep(AutoGenConfig()) && ChainStep(SwitchToLlfMode()) &&
             ChainStep(ResetDevice(kRebootToFirmware, 0)) && ChainStep(DownloadBanka1()) &&
             ChainStep(DownloadConfig()) && ChainStep(DownloadFcTable()) &&
             ChainStep(LlfInit(m_nLlfInitWaitTime, m_nLlfInitTimeout)) &&
             ChainStep(EraseNandFlash(kEraseAll)) && ChainStep(ResetDevice(kRebootToRom, 0));
  } else {
    passed =
        (!m_bEaMode || ChainStep(ResetDevice(kRebootToRom, 0))) && ChainStep(SwitchToLlfMode());
  }
  passed = passed && ChainStep(ClearSpiDlTag());
  return FinishChainWithoutState(passed ? 1 : 0);
}
