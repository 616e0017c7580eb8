// MPTestOperationQC1300Sata: the MP chains of edition A. The SATA drive
// reboots into its new code within the chain and is found again, so a chain
// runs to its end in one call and posts no device state. The shell starts
// only the two chains ...WithoutBridge; the other slots are kept as the
// line has them.
#include "DebugPrint.h"
#include "OperationOwner.h"
#include "PaddedImage.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"

namespace {

// Progress total set by BeginChain. RunNormal and edition-A whole-system runs lower it for their
// shorter forms.
constexpr int kChainSteps = 15;
constexpr int kEaDownloadSteps = 14;
constexpr int kDownloadSteps = 12;
constexpr int kLlfSteps = 6;
constexpr int kWholeSystemLlfSteps = 10;
// Wait after the non-EA switch to LLF mode before the SPI download.
constexpr int kRomSettleMs = 5000;
constexpr const wchar_t* kUnlockImage = L"qc1300A_llf_for_spiwp_unlock.ram";

}  // namespace

// Resets the step index, so each chain's progress starts from zero.
void MPTestOperationQC1300Sata::BeginChain(const wchar_t* where) {
  m_nStepCount = kChainSteps;
  m_nStep = 0;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n", where, m_nDut, m_nStartState);
}

bool MPTestOperationQC1300Sata::RunLlfTail(bool efuseChoice) {
  // eFuse is written only when the caller asks and m_bProgramEfuse is set. Otherwise the first
  // step checks the flash type.
  const bool efuse = efuseChoice && m_bProgramEfuse;
  bool passed = ChainStep(efuse ? WriteSettingToEfuse() : CheckFlashType()) &&
                ChainStep(DownloadBanka1()) && ChainStep(DownloadConfig()) &&
                ChainStep(DownloadFcTable()) &&
                ChainStep(LlfInit(m_nLlfInitWaitTime, m_nLlfInitTimeout));
  if (passed) {
    passed = ChainStep(DoLlf());
    // Progress reaches 100 after DoLlf runs, whatever its result. If an earlier step failed, DoLlf
    // is not run and progress is not set.
    UpdateProgress(100);
  }
  return passed;
}

bool MPTestOperationQC1300Sata::RunSpiBody(bool withTag, bool patchesBootRom) {
  // The short-circuit chain stops at the first failed step. Boot-ROM patching and the LLF tag run
  // only when asked.
  return (!patchesBootRom || ChainStep(PatchForVersionA())) && ChainStep(DownloadSpi()) &&
         ChainStep(WriteSettingToSip()) && (!withTag || ChainStep(SetLlfTag())) &&
         ChainStep(ResetDeviceToSpiCode());
}

bool MPTestOperationQC1300Sata::RunNormal(bool bridgeForm) {
  bool passed = true;
  if (m_bDlMode) {
    if (m_bEaMode) {
      // The SPI code keeps the NOR locked: the unlock image releases it
      // before the drive goes back to its ROM code.
      m_nStepCount = kEaDownloadSteps;
      // In bridge form the tag is set here, before the unlock. Otherwise RunSpiBody sets it, so EA
      // download sets it once either way.
      passed = ChainStep(DownloadBanka1File(PackageFolder(*this) + kUnlockImage)) &&
               (!bridgeForm || ChainStep(SetLlfTag())) && ChainStep(UnlockSpi()) &&
               ChainStep(ResetDevice(kRebootToRom, 0));
    } else {
      m_nStepCount = kDownloadSteps;
    }
    // A failed EA step skips the SPI body.
    passed = passed && RunSpiBody(!bridgeForm);
  } else {
    // Without download mode only the LLF tail runs, counted as kLlfSteps.
    m_nStepCount = kLlfSteps;
  }
  return passed && RunLlfTail(bridgeForm);
}

bool MPTestOperationQC1300Sata::RunWholeSystem(const WholeSystemForm& form) {
  // Partition info is deleted only in EA mode, before the switch to LLF mode.
  bool passed = (!m_bEaMode || ChainStep(DeletePartitionInfo())) && ChainStep(SwitchToLlfMode());
  if (m_bDlMode) {
    if (m_bEaMode) {
      passed = passed && ChainStep(ResetDevice(kRebootToRom, 0));
    } else if (passed) {
      // The settle wait happens only if the earlier steps passed.
      Sleep(kRomSettleMs);
    }
    passed = passed && RunSpiBody(true, form.editionA);
  } else {
    // Only edition A lowers the count; otherwise BeginChain's count stays.
    if (form.editionA) m_nStepCount = kWholeSystemLlfSteps;
    passed = passed && ChainStep(ResetDevice(kRebootToFirmware, 0));
  }
  passed = passed && RunLlfTail(form.bridgeForm);
  // The burn-in reboot and read-write test run only in bridge form after a passing LLF.
  if (passed && form.bridgeForm && m_bRunBurnin) {
    passed = ChainStep(ResetDevice(kRebootToFirmware, 0)) && ChainStep(ReadWriteTest());
  }
  return passed;
}

BOOL MPTestOperationQC1300Sata::StartMPNormalWithoutBridge() {
  BeginChain(L"MPTestOperationQC1300Sata::StartMPNormalWithoutBridge");
  return FinishChainWithoutState(RunNormal(false) ? 1 : 0);
}

BOOL MPTestOperationQC1300Sata::StartMPWholeSystemWithoutBridge() {
  BeginChain(L"MPTestOperationQC1300Sata::StartMPWholeSystemWithoutBridge");
  return FinishChainWithoutState(RunWholeSystem({}) ? 1 : 0);
}

// The operation entry runs the bridge-less form with argument 0.
BOOL MPTestOperationQC1300Sata::StartOperation() { return StartOperationWithoutBridge(0); }

BOOL MPTestOperationQC1300Sata::StartMPNormal() {
  BeginChain(L"MPTestOperationQC1300Sata::StartMPNormal");
  return FinishChainWithoutState(RunNormal(true) ? 1 : 0);
}

BOOL MPTestOperationQC1300Sata::StartMPWholeSystem() {
  BeginChain(L"MPTestOperationQC1300Sata::StartMPWholeSystem");
  return FinishChainWithoutState(RunWholeSystem({.bridgeForm = true}) ? 1 : 0);
}

bool MPTestOperationQC1300Sata::RunRomResetWholeSystem() {
  return (!m_bEaMode || ChainStep(DeletePartitionInfo())) && RunRomResetReload();
}

bool MPTestOperationQC1300Sata::RunRomResetReload() {
  return ChainStep(SwitchToLlfMode()) && ChainStep(ResetDevice(kRebootToFirmware, 0)) &&
         ChainStep(DownloadBanka1()) && ChainStep(DownloadConfig()) &&
         ChainStep(DownloadFcTable()) &&
         ChainStep(LlfInit(m_nLlfInitWaitTime, m_nLlfInitTimeout)) &&
         ChainStep(EraseNandFlash(kEraseAll));
}

BOOL MPTestOperationQC1300Sata::StartRomResetFlow() {
  // Unlike the MP chains this does not call BeginChain, so m_nStepCount keeps its earlier value.
  m_nStep = 0;
  bool passed = true;
  if (m_bWholeSystem) {
    // Whole-system mode reloads and erases all NAND. EA or forced LLF only unlocks the SPI. Any
    // other mode goes straight to the register reset.
    passed = RunRomResetWholeSystem();
  } else if (m_bEaMode || m_bForceLlf) {
    passed = ChainStep(DownloadBanka1File(PackageFolder(*this) + kUnlockImage)) &&
             ChainStep(UnlockSpi());
  }
  // Every branch ends with the register reset to ROM code, unless an earlier step failed.
  passed = passed && ChainStep(ResetDeviceToRomCodeByReg());
  return FinishChainWithoutState(passed ? 1 : 0);
}

BOOL MPTestOperationQC1300Sata::StartRomResetFlowWithoutBridge() { return StartRomResetFlow(); }
