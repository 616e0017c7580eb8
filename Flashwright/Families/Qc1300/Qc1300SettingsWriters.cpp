// MPTestOperationQC1300Sata: the settings words the SPI and ROM code read at
// power-on (flash type, bank mapping, low power), kept either in the SPI
// settings sector or burnt into efuse. Efuse words are written once: a word
// that holds a value already stays as it is.
#include <iterator>

#include "DriveSession.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "StepTextIds.h"
#include "define.h"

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
  const CString title = StepTitle(MP_STEP_SET_FLASH_TYPE);
  StepBegin(title);
  DWORD mapping = 0;
  (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &mapping);
  DWORD lowPower = 0;
  (void)NandFlashConfig::GetConfigValue(L"TEST_PARAMETER", L"LOW_POWER", &lowPower);
  const DWORD flashType = NandFlashConfig::FlashTypeValue;
  DebugPrint(L"%s -> [DUT %d] Mapping: 0x%08x, low power: 0x%08x\n", where, m_nDut, mapping,
             lowPower);
  DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
    return 0;
  }
  const BlockPatch words[] = {{SettingsSector::kFlashTypeOffset, &flashType, sizeof(DWORD)},
                              {kMappingOffset, &mapping, sizeof(DWORD)},
                              {kLowPowerOffset, &lowPower, sizeof(DWORD)}};
  // Stops at the first failure: a sector that did not read is never written.
  const BOOL result =
      RewriteBlock(SettingsSector::kAddress, words, static_cast<int>(std::size(words)), where);
  StepEnd();
  session.Close();
  SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), title.GetString());
  return result;
}

BOOL MPTestOperationQC1300Sata::WriteSettingToEfuse() {
  const CString title = StepTitle(MP_STEP_SET_FLASH_TYPE);
  StepBegin(title);
  DebugPrint(L"%s -> [DUT %d] ProgramEfuse: %d\n",
             L"MPTestOperationQC1300Sata::WriteSettingToEfuse", m_nDut, m_bProgramEfuse);
  const struct {
    int index;
    DWORD value;
  } words[] = {{kEfuseFlashType, NandFlashConfig::FlashTypeValue},
               {kEfuseMapping, m_nMappingValue},
               {kEfuseLowPower, m_nLowPower == -1 ? 0u : static_cast<DWORD>(m_nLowPower)}};
  DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
    return 0;
  }
  BOOL result = 1;
  for (const auto& word : words) {
    DWORD burnt = 0;
    if (!m_pSsd->ReadEfuse(word.index, &burnt)) {
      SetDeviceInfo(GetMessageText(kTextReadEfuseFail), title.GetString());
      result = 0;
      break;
    }
    if (burnt != 0) continue;
    if (!m_pSsd->WriteEfuse(word.index, word.value)) {
      SetDeviceInfo(GetMessageText(kTextWriteEfuseFail), title.GetString(), word.index);
      result = 0;
      break;
    }
  }
  if (result) SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
  StepEnd();
  return result;
}
