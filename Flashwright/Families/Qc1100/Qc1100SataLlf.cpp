// The QC1100 SATA controller's LLF steps and settings: the LLF init on
// either link, the LLF run that ends with the controller's temperature, and
// the flash type and channel mapping in the SPI settings sector.
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "OperationOwner.h"
#include "Qc1100/MPTestOperationQC1100Sata.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// The hub is not rescanned between the init and the polling on this
// controller: the drive stays on its port.
int RescanHubOfDrive() { return 0; }

// The sensor counts in 1/1024 steps of the raw value's upper bits; the sum
// runs in 32-bit unsigned steps, as the controller's tools compute it.
double DegreesOf(DWORD raw) {
  const DWORD tenThousandths = ((raw >> 3) * 10000u) >> 10;
  return tenThousandths / 10000.0;
}

}  // namespace

BOOL MPTestOperationQC1100Sata::LlfInit(int waitMs, int timeoutMs) {
  return m_bWithBridge ? LlfInitWithHub(waitMs, timeoutMs) : LlfInitWithoutHub(waitMs, timeoutMs);
}

BOOL MPTestOperationQC1100Sata::LlfInitWithHub(int waitMs, int timeoutMs) {
  DebugPrint(L"%s -> [DUT %d] waitTime: %d, timeout: %d\n",
             L"MPTestOperationQC1100Sata::LlfInitWithHub", m_nDut, waitMs, timeoutMs);
  return LlfInitOnLink(waitMs, timeoutMs, true);
}

BOOL MPTestOperationQC1100Sata::LlfInitWithoutHub(int waitMs, int timeoutMs) {
  DebugPrint(L"%s -> [DUT %d] waitTime: %d, timeout: %d\n",
             L"MPTestOperationQC1100Sata::LlfInitWithoutHub", m_nDut, waitMs, timeoutMs);
  return LlfInitOnLink(waitMs, timeoutMs, false);
}

BOOL MPTestOperationQC1100Sata::LlfInitOnLink(int waitMs, int timeoutMs, bool reopen) {
  const wchar_t* where = reopen ? L"MPTestOperationQC1100Sata::LlfInitWithHub"
                                : L"MPTestOperationQC1100Sata::LlfInitWithoutHub";
  return RunStep(
      MP_STEP_LLF_INIT, {.begin = StepFrame::Begin::BeforeBody}, [&](StepRun& run) -> BOOL {
        // A refused init is only noted: the response polled next
        // tells whether the loader took it.
        if (!m_pSsd->DeviceLlfInit(kLlfInitAll, kLlfInitAll))
          DebugPrint(L"%s -> [DUT %d] Llf init fail\n", where, m_nDut);
        if (reopen) run.Close();
        Sleep(static_cast<DWORD>(waitMs > 0 ? waitMs : 0));
        if (reopen) {
          (void)RescanHubOfDrive();
          if (!run.Open()) return 0;
        }
        return AwaitLlfCommand(run.Title(), timeoutMs / m_nLlfPollInterval, m_nLlfPollInterval,
                               L"LLF init get error, resp data:", LlfErrorText::Category);
      });
}

BOOL MPTestOperationQC1100Sata::WriteSettingToSip() {
  const wchar_t* where = L"MPTestOperationQC1100Sata::WriteSettingToSip";
  DWORD flashType = NandFlashConfig::FlashTypeValue;
  if (m_bProgramEfuse) {
    flashType = SettingsSector::kFlashTypeSkipped;
    DebugPrint(L"%s -> [DUT %d] Write flash type skipped\n", where, m_nDut);
  }
  const DWORD mapping = m_nMappingValue;
  const BlockPatch words[] = {{SettingsSector::kFlashTypeOffset, &flashType, sizeof(DWORD)},
                              {SettingsSector::kMappingOffset, &mapping, sizeof(DWORD)}};
  // The chain's next step posts the progress: this one begins none.
  return RunStep(
      MP_STEP_SET_FLASH_TYPE, {.begin = StepFrame::Begin::TitleOnly, .end = StepFrame::End::Never},
      [&](StepRun& run) {
        const BOOL result = RewriteBlock(SettingsSector::kAddress, words, 2, where);
        SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
        return result;
      });
}

BOOL MPTestOperationQC1100Sata::DoLlf() {
  const wchar_t* where = L"MPTestOperationQC1100Sata::DoLlf";
  const CString title = StepTitle(MP_STEP_DO_LLF);
  const OperationOwner* owner = Owner();
  const CString path = (owner != nullptr ? owner->m_strFwPath : CString()) + m_strBankImageName;
  DebugPrint(L"%s [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
  // A good format on a controller running hot is not a good drive. The
  // temperature is read on a session of its own, once the format's is
  // closed; the step ends after that close.
  const auto coolEnough = [&]() -> BOOL {
    const BOOL cool = CheckDeviceTemp();
    SetDeviceInfo(GetMessageText(cool ? kTextPass : kTextControllerWrong), title.GetString());
    return cool;
  };
  return FormatWithBankImage(
      title, path, {.beginsStep = true, .closesBeforeJudging = true, .whenDone = coolEnough});
}

BOOL MPTestOperationQC1100Sata::CheckDeviceTemp() {
  const wchar_t* where = L"MPTestOperationQC1100Sata::CheckDeviceTemp";
  DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    DebugPrint(L"%s [DUT %d] Open device fail\n", where, m_nDut);
    return 0;
  }
  DWORD raw = 0;
  if (!m_pSsd->GetTemperature(&raw)) {
    DebugPrint(L"%s [DUT %d] Device read thermal sensor data fail\n", where, m_nDut);
    return 0;
  }
  session.Close();
  const double degrees = DegreesOf(raw);
  DebugPrint(L"%s -> Temperature data: 0x%08x, temperature: %f\n", where, raw, degrees);
  return degrees <= m_dTemperatureLimit ? 1 : 0;
}
