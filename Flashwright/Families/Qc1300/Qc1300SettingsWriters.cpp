// MPTestOperationQC1300Sata: the settings words the SPI and ROM code read at
// power-on (flash type, bank mapping, low power), kept either in the SPI
// settings sector or burnt into efuse. Efuse words are written once: a word
// that holds a value already stays as it is.
#include <iterator>
#include <optional>

#include "DebugPrint.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kMappingOffset = SettingsSector::kBankMappingOffset;
constexpr DWORD kLowPowerOffset = SettingsSector::kQc1300LowPowerOffset;

// Efuse word indices.
constexpr int kEfuseFlashType = 2;
constexpr int kEfuseMapping = 4;
constexpr int kEfuseLowPower = 24;

}  // namespace

BOOL MPTestOperationQC1300Sata::WriteSettingToSip() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::WriteSettingToSip";
  DWORD mapping = 0;
  DWORD lowPower = 0;
  const auto readSettings = [&](StepRun&) {
    (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &mapping);
    (void)NandFlashConfig::GetConfigValue(L"TEST_PARAMETER", L"LOW_POWER", &lowPower);
    DebugPrint(L"%s -> [DUT %d] Mapping: 0x%08x, low power: 0x%08x\n", where, m_nDut, mapping,
               lowPower);
    return StepGo::On;
  };
  // The result's text comes once the step has ended and the drive is closed.
  std::optional<BOOL> written;
  const CString title = StepTitle(MP_STEP_SET_FLASH_TYPE);
  const BOOL result = RunStep(title, {.prepare = readSettings}, [&](StepRun&) -> BOOL {
    const DWORD flashType = NandFlashConfig::FlashTypeValue;
    const BlockPatch words[] = {{SettingsSector::kFlashTypeOffset, &flashType, sizeof(DWORD)},
                                {kMappingOffset, &mapping, sizeof(DWORD)},
                                {kLowPowerOffset, &lowPower, sizeof(DWORD)}};
    // Stops at the first failure: a sector that did not read is never written.
    written =
        RewriteBlock(SettingsSector::kAddress, words, static_cast<int>(std::size(words)), where);
    return *written;
  });
  if (written) SetDeviceInfo(GetMessageText(*written ? kTextPass : kTextFail), title.GetString());
  return result;
}

BOOL MPTestOperationQC1300Sata::WriteSettingToEfuse() {
  const auto logChoice = [this](StepRun&) {
    DebugPrint(L"%s -> [DUT %d] ProgramEfuse: %d\n",
               L"MPTestOperationQC1300Sata::WriteSettingToEfuse", m_nDut, m_bProgramEfuse);
    return StepGo::On;
  };
  return RunStep(MP_STEP_SET_FLASH_TYPE, {.prepare = logChoice}, [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    const struct {
      int index;
      DWORD value;
    } words[] = {{kEfuseFlashType, NandFlashConfig::FlashTypeValue},
                 {kEfuseMapping, m_nMappingValue},
                 {kEfuseLowPower, m_nLowPower == -1 ? 0u : static_cast<DWORD>(m_nLowPower)}};
    for (const auto& word : words) {
      DWORD burnt = 0;
      if (!m_pSsd->ReadEfuse(word.index, &burnt)) {
        SetDeviceInfo(GetMessageText(kTextReadEfuseFail), title.GetString());
        return 0;
      }
      if (burnt != 0) continue;
      if (!m_pSsd->WriteEfuse(word.index, word.value)) {
        SetDeviceInfo(GetMessageText(kTextWriteEfuseFail), title.GetString(), word.index);
        return 0;
      }
    }
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  });
}
