// MPTestOperationQC1400Sata: flash detection and the configuration made
// from it. A drive in ROM code (edition A, not in EA mode) answers the
// read-ID one position at a time; otherwise the controller's flash-ID
// block holds all positions.
#include "DebugPrint.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

BOOL MPTestOperationQC1400Sata::ReadFlashIdsByMode() {
  if (m_bEaMode || m_pSsd->IcEdition != 0) return RetriveFlashInfo();
  return RetriveFlashInfoSpecially();
}

BOOL MPTestOperationQC1400Sata::AutoGenConfig() {
  const wchar_t* where = L"MPTestOperationQC1400Sata::AutoGenConfig";
  DebugPrint(L"%s -> [DUT %d]\n", where, m_nDut);
  return RunStep(MP_STEP_GENERATE_CONFIG, StepFrame::HelpersOpen(), [&](StepRun&) -> BOOL {
    if (NandFlashConfig::ConfigReady) {
      DebugPrint(L"%s -> [DUT %d] Config is ready\n", where, m_nDut);
      m_bSpiExist = m_bDlMode;
      DebugPrint(L"%s -> [DUT %d] bSpiExist = bDownloadMode = %d\n", where, m_nDut, m_bSpiExist);
      return 1;
    }
    const FlashDetectGuard guard;
    // Every DUT detects again: the pending flag stays as it is.
    if (!FlashDetectPending) return 1;
    const BOOL read = m_bEaMode ? RetriveFlashInfo() : RetriveFlashInfoSpecially();
    int failedPart = 0;
    if (!read || !CheckAndGetFlashId() || !MPTestOperationQC1300Sata::ParseIdToGetBankMapping() ||
        !GetFlashIndexList()) {
      return 0;
    }
    NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
    return UpdateSettingToConfig(&failedPart);
  });
}

BOOL MPTestOperationQC1400Sata::DetectFlashProperty() {
  const wchar_t* where = L"MPTestOperationQC1400Sata::DetectFlashProperty";
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  const FlashDetectGuard guard;
  if (!FlashDetectPending) return 1;
  if (!ReadFlashIdsByMode()) {
    DebugPrint(L"%s -> [DUT %d] RetriveFlashInfo fail\n", where, m_nDut);
    return 0;
  }
  if (!CheckAndGetFlashId()) {
    DebugPrint(L"%s -> [DUT %d] CheckAndGetFlashId fail\n", where, m_nDut);
    return 0;
  }
  if (!MPTestOperationQC1300Sata::ParseIdToGetBankMapping()) {
    DebugPrint(L"%s -> [DUT %d] ParseIdToGetBankMapping fail\n", where, m_nDut);
    return 0;
  }
  return 1;
}

BOOL MPTestOperationQC1400Sata::LoadFlashId(int postProgress) {
  return LoadFlashIdStep(postProgress, [this] { return ReadFlashIdsByMode(); });
}

BOOL MPTestOperationQC1400Sata::LoadFlashIdStep(int postProgress,
                                                const std::function<BOOL()>& read) {
  // The progress switch is set before the step ends, which is what makes
  // the end silent when the caller asks for no progress.
  return RunStep(
      GetMessageText(kTextLoadFlashIdTitle), StepFrame::HelpersOpen(), [&](StepRun& run) -> BOOL {
        const BOOL result = read();
        m_bPostProgress = postProgress;
        SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
        return result;
      });
}
