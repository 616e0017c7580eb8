// MPTestOperationQC1400Sata: the ROM reset (no flow starts it). A
// whole-system drive is taken back to LLF mode with its NAND erased; a
// drive in EA mode is reset first; either way the SPI tag and settings go.
#include "Qc1400/MPTestOperationQC1400Sata.h"

namespace {

constexpr int kRomResetSteps = 15;

}  // namespace

BOOL MPTestOperationQC1400Sata::StartRomResetFlowWithoutBridge() {
  m_nStepCount = kRomResetSteps;
  m_nStep = 0;
  // A reloaded whole-system drive goes back to its ROM code before the tag
  // goes.
  const bool passed = RunRomResetHead() &&
                      (!m_bWholeSystem || ChainStep(ResetDevice(kRebootToRom, 0))) &&
                      ChainStep(ClearSpiDlTag());
  return FinishChainWithoutState(passed ? 1 : 0);
}
