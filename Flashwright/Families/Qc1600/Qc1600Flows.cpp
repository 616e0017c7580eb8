// MPTestOperationQC1600Sata: the MP chains. A chain runs in one call to its
// end (the SATA drive is found again after each reboot) and posts no
// device state. The SPI image goes through a DL-SPI loader when the package
// or the program folder holds one, by the host otherwise or when the
// loader's way fails.
#include "DebugPrint.h"
#include "General.h"
#include "OperationOwner.h"
#include "PaddedImage.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"

namespace {

constexpr int kChainSteps = 15;
constexpr int kModeSettleMs = 3000;

}  // namespace

// The package folder is searched first, then the program's DLSPI subfolder, and the first match
// wins. On no match, m_bNewDlSpi stays 0 and the stored path is empty.
void MPTestOperationQC1600Sata::FindDlSpiLoader(const wchar_t* where) {
  CString program;
  CGeneral::GetExeDir(program);
  const CString candidates[] = {PackageFolder(*this) + m_strDlSpiLoaderPattern,
                                program + L"DLSPI\\" + m_strDlSpiLoaderPattern};
  m_bNewDlSpi = 0;
  CString found;
  for (const CString& candidate : candidates) {
    CString pattern = candidate;
    if (CGeneral::SearchFile(pattern)) {
      // Takes the pattern after the search, since SearchFile receives it by reference.
      found = pattern;
      m_bNewDlSpi = 1;
      break;
    }
  }
  m_strDlSpiLoaderPath = found;
  DebugPrint(L"%s [DUT %d] File path: %s, NewDLSpi: %d\n", where, m_nDut, found.GetString(),
             m_bNewDlSpi);
}

BOOL MPTestOperationQC1600Sata::UpdateLlfFwPakagePath() {
  return FindLlfFwPackage(L"MPTestOperationQC1600Sata::UpdateLlfFwPakagePath");
}

// If the loader is missing or its download fails, falls back to the host-written image.
BOOL MPTestOperationQC1600Sata::DownloadSpiChoice() {
  if (m_bNewDlSpi && DownloadSpiNew()) return 1;
  return DownloadSpi();
}

void MPTestOperationQC1600Sata::BeginQc1600Chain(const wchar_t* where, int stepCount) {
  // A non-positive count keeps the current m_nStepCount.
  if (stepCount > 0) m_nStepCount = stepCount;
  m_nStep = 0;
  m_bNewDlSpi = 0;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n", where, m_nDut, m_nStartState);
  FindDlSpiLoader(where);
}

bool MPTestOperationQC1600Sata::RunLlfPart(bool finalProgress) {
  // The chain stops at the first failing step, so DoLlf runs only after every download and the
  // init have passed.
  if (!ChainStep(DownloadBanka1()) || !ChainStep(DownloadConfig()) ||
      !ChainStep(DownloadFcTable()) || !ChainStep(LlfInit(m_nLlfInitWaitTime, m_nLlfInitTimeout)))
    return false;
  const bool passed = ChainStep(DoLlf());
  // Once the LLF ran the progress ends, whatever its result.
  if (finalProgress) UpdateProgress(100);
  return passed;
}

bool MPTestOperationQC1600Sata::RunSpiPart() {
  return ChainStep(DownloadSpiChoice()) && ChainStep(WriteSettingToSip()) &&
         ChainStep(SetLlfTag()) && ChainStep(ResetDeviceToSpiCode());
}

BOOL MPTestOperationQC1600Sata::StartMPNormalWithoutBridge() {
  BeginQc1600Chain(L"MPTestOperationQC1600Sata::StartMPNormalWithoutBridge", kChainSteps);
  bool passed = ChainStep(AutoGenConfig());
  // In download mode an EA drive first reboots to ROM, then switches to LLF mode and writes the
  // SPI.
  if (passed && m_bDlMode) {
    passed = (!m_bEaMode || ChainStep(ResetDevice(kRebootToRom, 0))) &&
             ChainStep(SwitchToLlfMode()) && RunSpiPart();
  }
  if (passed) {
    // Drives without download or EA mode get low power set in the eFuse instead of a flash-type
    // check.
    passed = ChainStep(m_bDlMode || m_bEaMode ? CheckFlashType() : SetLpInEfuse());
  }
  passed = passed && RunLlfPart(true);
  return FinishChainWithoutState(passed ? 1 : 0);
}

BOOL MPTestOperationQC1600Sata::StartMPWholeSystemWithoutBridge() {
  BeginQc1600Chain(L"MPTestOperationQC1600Sata::StartMPWholeSystemWithoutBridge", kChainSteps);
  bool passed = ChainStep(SwitchToLlfMode());
  // Gives the drive time to settle in LLF mode before the tag write.
  if (passed) Sleep(kModeSettleMs);
  if (passed && m_bDlMode) {
    passed = ChainStep(SetLlfTag()) &&
             ChainStep(ResetDevice(m_bEaMode ? kRebootToRom : kRebootToFirmware, 0)) &&
             RunSpiPart();
  } else if (passed) {
    passed = ChainStep(SetLlfTag()) && ChainStep(ResetDevice(kRebootToFirmware, 0));
  }
  if (passed && (m_bDlMode || m_bEaMode)) {
    passed = ChainStep(CheckFlashType());
  } else if (passed && m_bProgramEfuse) {
    passed = ChainStep(WriteSettingToEfuse()) && ChainStep(SetLpInEfuse());
  }
  passed = passed && RunLlfPart(true);
  return FinishChainWithoutState(passed ? 1 : 0);
}

// Does not call BeginQc1600Chain, so no loader search is made and the start state is not logged.
BOOL MPTestOperationQC1600Sata::StartRomResetFlowWithoutBridge() {
  m_nStepCount = kChainSteps;
  m_nStep = 0;
  bool passed = true;
  if (m_bWholeSystem) {
    passed =
        ChainStep(SwitchToLlfMode()) && (!m_bEaMode || ChainStep(ResetDevice(kRebootToRom, 0)));
  } else {
    passed = ChainStep(DestroySblock()) &&
             (!m_bEaMode || ChainStep(ResetDevice(kRebootToRom, 0))) &&
             ChainStep(SwitchToLlfMode());
  }
  passed = passed && ChainStep(ClearSpiDlTag());
  return FinishChainWithoutState(passed ? 1 : 0);
}
