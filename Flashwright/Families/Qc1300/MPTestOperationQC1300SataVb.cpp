// MPTestOperationQC1300SataVb: the edition-B SPI steps and chains. Its
// chains count their steps from 1.
#include "Qc1300/MPTestOperationQC1300SataVb.h"
#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// Used twice: ClearBankMapping erases the NOR this many times, and DownloadSpi hands it to
// DownloadSpiAs as its erase count.
constexpr int kNorErases = 3;
constexpr int kEraseSettleMs = 1000;
constexpr int kBlockPauseMs = 20;
constexpr int kStepPauseMs = 1000;
// Wait after the LLF firmware mode is set in UnlockSpi, before the step reports Pass.
constexpr int kReleaseSettleMs = 5000;
// This edition's chains count their steps from 1.
constexpr int kFirstStep = 1;

}  // namespace

// The public constructor uses the QC1300 addresses; the protected one lets later families pass
// their own.
MPTestOperationQC1300SataVb::MPTestOperationQC1300SataVb()
    : MPTestOperationQC1300SataVb(kQc1300Addresses) {}

MPTestOperationQC1300SataVb::MPTestOperationQC1300SataVb(const ControllerAddresses& addresses)
    : MPTestOperationQC1300Sata(addresses) {
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1300SataVb::MPTestOperationQC1300SataVb");
}

MPTestOperationQC1300SataVb::~MPTestOperationQC1300SataVb() = default;

BOOL MPTestOperationQC1300SataVb::DownloadSpi() {
  // Differs from the edition-C download only in blockPauseMs (20 here, 0 there) and finishFirst
  // (false here, true there).
  return DownloadSpiAs(L"MPTestOperationQC1300SataVb::DownloadSpi", {.erases = kNorErases,
                                                                     .blockPauseMs = kBlockPauseMs,
                                                                     .finishFirst = false,
                                                                     .addressTexts = true});
}

BOOL MPTestOperationQC1300SataVb::PatchForVersionA() {
  DebugPrint(L"%s -> [DUT %d] \n", L"MPTestOperationQC1300SataVb::PatchForVersionA", m_nDut);
  return PassAfterPause(MP_STEP_PREPARE_FOR_DOWNLOAD_SPI);
}

BOOL MPTestOperationQC1300SataVb::DummyDownloadBanka1() {
  DebugPrint(L"%s [DUT %d] \n", L"MPTestOperationQC1300SataVb::DummyDownloadBanka1", m_nDut);
  return PassAfterPause(MP_STEP_DOWNLOAD_BANKA1);
}

BOOL MPTestOperationQC1300SataVb::PassAfterPause(int step) {
  // The body cannot fail: it sleeps kStepPauseMs, shows the pass text under the step's title and
  // returns 1.
  return RunStep(step, StepFrame::HelpersOpen(), [&](StepRun& run) -> BOOL {
    Sleep(kStepPauseMs);
    SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
    return 1;
  });
}

BOOL MPTestOperationQC1300SataVb::ClearBankMapping() {
  const wchar_t* where = L"MPTestOperationQC1300SataVb::ClearBankMapping";
  const DriveSession session(m_pSsd);
  // Nothing is read or erased unless the session opened; otherwise the method returns 0.
  if (!session.IsOpen()) return 0;
  const MappingWord word = BankMappingBlank(where);
  // Only a set mapping word leads to erasing; a blank word already counts as cleared and returns
  // 1, and any other result returns 0.
  if (word != MappingWord::Set) return word == MappingWord::Blank ? 1 : 0;
  for (int erase = 0; erase < kNorErases; ++erase) {
    // The first refused erase returns 0 at once; erases done before it stay done. A full clear of
    // three erases sleeps 3 s in all.
    if (!m_pSsd->DeviceEraseNor(0)) {
      DebugPrint(L"%s -> [DUT %d] Erase nor flash fail\n", where, m_nDut);
      return 0;
    }
    Sleep(kEraseSettleMs);
  }
  return 1;
}

BOOL MPTestOperationQC1300SataVb::UnlockSpi() {
  DebugPrint(L"%s -> [DUT %d] \n", L"MPTestOperationQC1300SataVb::UnlockSpi", m_nDut);
  return RunStep(MP_STEP_RELEASE_SPI, {.begin = StepFrame::Begin::BeforeBody},
                 [&](StepRun& run) -> BOOL {
                   // If the mode cannot be set, the failure text is shown and the settle pause is
                   // skipped.
                   if (!m_pSsd->DeviceSetFwMode(kLlfModeOn)) {
                     SetDeviceInfo(GetMessageText(kTextSetLlfModeFail), run.Title().GetString());
                     return 0;
                   }
                   Sleep(kReleaseSettleMs);
                   SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
                   return 1;
                 });
}

BOOL MPTestOperationQC1300SataVb::StartOperation() { return StartOperationWithoutBridge(0); }

BOOL MPTestOperationQC1300SataVb::StartMPNormalWithoutBridge() {
  BeginChain(L"MPTestOperationQC1300SataVb::StartMPNormalWithoutBridge");
  // Normal chains of this edition count from 1, while the ROM reset flow below starts at 0.
  m_nStep = kFirstStep;
  bool passed = true;
  // Without DL mode only the LLF tail runs. In EA mode the drive is first rebooted into its ROM
  // code, and && stops the chain at the first failing step.
  if (m_bDlMode) {
    passed = (!m_bEaMode || ChainStep(ResetDevice(kRebootToRom, 0))) &&
             ChainStep(SwitchToLlfMode()) && RunSpiBody(true, false);
  }
  return FinishChainWithoutState(passed && RunLlfTail(false) ? 1 : 0);
}

BOOL MPTestOperationQC1300SataVb::StartMPWholeSystemWithoutBridge() {
  BeginChain(L"MPTestOperationQC1300SataVb::StartMPWholeSystemWithoutBridge");
  m_nStep = kFirstStep;
  return FinishChainWithoutState(RunWholeSystem({.editionA = false}) ? 1 : 0);
}

BOOL MPTestOperationQC1300SataVb::StartRomResetFlow() { return StartRomResetFlowWithoutBridge(); }

BOOL MPTestOperationQC1300SataVb::StartRomResetFlowWithoutBridge() {
  m_nStep = 0;
  bool passed = true;
  // A whole-system drive runs its own ROM reset; otherwise the two pass-only steps and UnlockSpi
  // run in that order.
  if (m_bWholeSystem) {
    passed = RunRomResetWholeSystem();
  } else {
    passed =
        ChainStep(PatchForVersionA()) && ChainStep(DummyDownloadBanka1()) && ChainStep(UnlockSpi());
  }
  // The register reset into ROM code runs only if everything before it passed.
  passed = passed && ChainStep(ResetDeviceToRomCodeByReg());
  return FinishChainWithoutState(passed ? 1 : 0);
}
