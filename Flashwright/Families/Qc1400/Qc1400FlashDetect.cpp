// MPTestOperationQC1400Sata: flash detection and the configuration made
// from it. A drive in ROM code (edition A, not in EA mode) answers the
// read-ID one position at a time; otherwise the controller's flash-ID
// block holds all positions.
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "define.h"

BOOL MPTestOperationQC1400Sata::ReadFlashIdsByMode() {
  if (m_bEaMode || m_pSsd->IcEdition != 0) return RetriveFlashInfo();
  return RetriveFlashInfoSpecially();
}

BOOL MPTestOperationQC1400Sata::AutoGenConfig() {
  const wchar_t* where = L"MPTestOperationQC1400Sata::AutoGenConfig";
  DebugPrint(L"%s -> [DUT %d]\n", where, m_nDut);
  const CString title = StepTitle(MP_STEP_GENERATE_CONFIG);
  StepBegin(title);
  if (NandFlashConfig::ConfigReady) {
    DebugPrint(L"%s -> [DUT %d] Config is ready\n", where, m_nDut);
    m_bSpiExist = m_bDlMode;
    DebugPrint(L"%s -> [DUT %d] bSpiExist = bDownloadMode = %d\n", where, m_nDut, m_bSpiExist);
    StepEnd();
    return 1;
  }
  BOOL result = 1;
  {
    const FlashDetectGuard guard;
    // Every DUT detects again: the pending flag stays as it is.
    if (FlashDetectPending) {
      const BOOL read = m_bEaMode ? RetriveFlashInfo() : RetriveFlashInfoSpecially();
      int failedPart = 0;
      result = read && CheckAndGetFlashId() &&
               MPTestOperationQC1300Sata::ParseIdToGetBankMapping() && GetFlashIndexList();
      if (result) {
        NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
        result = UpdateSettingToConfig(&failedPart);
      }
    }
  }
  StepEnd();
  return result;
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
  const CString title = GetMessageText(kTextLoadFlashIdTitle);
  StepBegin(title);
  const BOOL result = read();
  m_bPostProgress = postProgress;
  SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), title.GetString());
  StepEnd();
  return result;
}
