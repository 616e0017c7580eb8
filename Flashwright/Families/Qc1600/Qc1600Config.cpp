// MPTestOperationQC1600Sata: the system block read from controller
// registers, and the bank values written into the configuration.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "Qc1300/Qc1300MappingWord.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1600/Qc1600Tables.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "SystemBlockWords.h"

namespace {

// The system block's fields as registers from its copy: the leading words
// as on the QC1200, then the SMART, feature, capacity and remap words.
constexpr DWORD kSystemBlockRegisters = kQc1600SblkAddress;
// These are byte offsets into the system block copy. ReadSblkWords reads each of them as one extra
// word, in the same call as the leading words.
constexpr DWORD kSmartInfoRegister = kSystemBlockRegisters + 0xCA0;
constexpr DWORD kFeatureRegister = kSystemBlockRegisters + 0xCA4;
constexpr DWORD kSmartInfo1Register = kSystemBlockRegisters + 0xCAC;
constexpr DWORD kCapacityOpRegister = kSystemBlockRegisters + 0xCF0;
constexpr DWORD kRemapSizeRegister = kSystemBlockRegisters + 0xCFC;

}  // namespace

// All register reads and the EA-mode query come before any member is decoded. A failure returns 0
// with m_bSblkInfoValid not set by this call.
BOOL MPTestOperationQC1600Sata::GetSblkInfo() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::GetSblkInfo";
  SblkWords words;
  DWORD smart = 0;
  DWORD feature = 0;
  DWORD smart1 = 0;
  DWORD capacityOp = 0;
  DWORD remap = 0;
  const SblkExtraRead extra[] = {{kSmartInfoRegister, &smart},
                                 {kFeatureRegister, &feature},
                                 {kSmartInfo1Register, &smart1},
                                 {kCapacityOpRegister, &capacityOp},
                                 {kRemapSizeRegister, &remap}};
  if (!ReadSblkWords(*this, where, kSystemBlockRegisters, &words, extra)) return 0;
  // EA mode is queried after the reads succeed and before TakeSblkWords stores the leading words.
  if (!IsRunInEaMode(&m_bEaMode)) return 0;
  TakeSblkWords(*this, where, words);
  // Each field is one byte of its register. For example, smart 0x00AB1234 gives m_smartInfo 0xAB,
  // and feature 0x000001C5 gives m_fwFeatureSetting 0xC5.
  m_smartInfo = (smart >> 16) & 0xFF;
  m_fwFeatureSetting = feature & 0xFF;
  m_smartInfo1 = smart1 & 0xFF;
  // The capacity field is bits 8-15. The remap size below is bits 16-31, halved and divided by the
  // plane count. For example, remap 0x00400000 with 2 planes gives 0x40 / 2 / 2 = 16.
  m_normalCapacityOP = (capacityOp >> 8) & 0xFF;
  // A block without planes has no remap area per plane.
  m_remapProPerBankSize =
      m_nSblkPlaneNum == 0 ? 0 : (remap >> 16) / 2 / static_cast<DWORD>(m_nSblkPlaneNum);
  DebugPrint(
      L"%s -> m_smartInfo: 0x%08x; m_fwFeatureSetting: 0x%08x; m_smartInfo1: 0x%08x; "
      L"m_normalCapacityOP: 0x%08x; m_remapProPerBankSize: 0x%08x\n",
      where, m_smartInfo, m_fwFeatureSetting, m_smartInfo1, m_normalCapacityOP,
      m_remapProPerBankSize);
  // Four bytes, no terminator; an unknown word keeps the drive's code.
  if (const char* code = qc1600::PartCodeOf(words.vendor))
    std::memcpy(m_pSsd->m_szFlashType, code, 4);
  // %S prints the narrow code.
  DebugPrint(L"%s -> Flash type: %S\n", where, m_pSsd->m_szFlashType);
  // Set last, so the flag is raised only after every read and the EA query passed.
  m_bSblkInfoValid = 1;
  return 1;
}

// The stages run in order and stop at the first failure. failedPart reports it: 1 for flash
// parameters, 2 for timing and drive settings, 3 for LUN mapping or bank settings, and 0 on
// success.
BOOL MPTestOperationQC1600Sata::UpdateSettingToConfig(int* failedPart) {
  *failedPart = 0;
  if (!UpdateFlashParameterToConfig()) {
    *failedPart = 1;
    return 0;
  }
  if (!UpdateTimeDriveSettingToConfig()) {
    *failedPart = 2;
    return 0;
  }
  // Short-circuit: the bank settings are written only when the LUN mapping parse succeeded.
  if (!ParseIdToGetLunMapping() || !UpdateBankSettingToConfig()) {
    *failedPart = 3;
    return 0;
  }
  return 1;
}

// The configuration must already hold LunNumPerCE. The method composes the mapping value from the
// flash part, then writes the CE count, bank mapping, die mapping and bank number into FW_SECTION.
BOOL MPTestOperationQC1600Sata::UpdateBankSettingToConfig() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::UpdateBankSettingToConfig";
  using namespace NandFlashConfig;
  int luns = 0;
  // BankNum depends on the LUN count, so without it nothing is written.
  if (!GetConfigValue(L"LunNumPerCE", &luns)) {
    DebugPrint(L"%s -> [DUT %d] Get lun num fail\n", where, m_nDut);
    return 0;
  }
  // A failed mapping returns before any FW_SECTION value is written. CENum below takes the larger
  // channel CE count, so counts of 4 and 2 give 4.
  if (!ComposeMappingFromFlashPart(where, MappingVendorCodeWithYmtc, MappingStructureCode))
    return 0;
  (void)UpdateConfigValue(L"FW_SECTION", L"CENum", std::max(m_nCh0CeCount, m_nCh1CeCount), 1);
  (void)UpdateConfigValue(L"FW_SECTION", L"SYS_BANKMAPPING", m_nMappingValue, 1);
  WriteDieMappingToConfig();
  (void)UpdateConfigValue(L"FW_SECTION", L"BankNum", qc1600::BankNum(m_nBankCount, luns), 1);
  // The UpdateConfigValue results are discarded, so the method returns 1 once the LUN count and
  // mapping were obtained.
  LogConfiguredGeometry(where);
  return 1;
}
