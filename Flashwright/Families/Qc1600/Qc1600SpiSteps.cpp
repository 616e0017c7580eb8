// MPTestOperationQC1600Sata: the SPI steps. The LLF mode with the mode
// register's bits 5-7 set; the SPI image written by the host after NOR
// quarters 1-4 are erased; the tagged settings words; the download tag and
// settings cleared, or checked against the configuration.
#include <iterator>
#include <utility>

#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "PaddedImage.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// FlashVendorNum values whose ROM word needs bit 16.
constexpr DWORD kRomWordBit16Vendors[] = {0x4163006, 0x4163007, 0x416300E};

}  // namespace

BOOL MPTestOperationQC1600Sata::SwitchToLlfMode() {
  // The pins are set in the prepare stage, and their result is ignored; the step always goes on.
  const auto setPins = [this](StepRun&) {
    (void)SetLlfModePins();
    return StepGo::On;
  };
  return RunStep(MP_STEP_SWITCH_TO_LLF_MODE, {.prepare = setPins}, [&](StepRun& run) -> BOOL {
    const BOOL result =
        SetModeBitsAndLlfMode(run.Title(), L"MPTestOperationQC1600Sata::SwitchToLlfMode");
    if (result) SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
    return result;
  });
}

BOOL MPTestOperationQC1600Sata::DownloadSpi() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::DownloadSpi";
  // An image past the window would wrap onto the NOR's start: the frame
  // refuses it before anything is erased.
  return RunSpiDownloadStep(where, [&](const CString& title, PaddedImage& image) -> BOOL {
    // Erase first. If the erase fails, the host write is never attempted.
    return EraseNorQuarters(title) && HostWritesSpiImage(where, title, image) ? 1 : 0;
  });
}

DWORD MPTestOperationQC1600Sata::LowPowerSetting() {
  // A missing LOW_POWER key yields -1, which is written to the sector as 0xFFFFFFFF.
  int lowPower = -1;
  if (!NandFlashConfig::GetConfigValue(L"TEST_PARAMETER", L"LOW_POWER", &lowPower)) lowPower = -1;
  return static_cast<DWORD>(lowPower);
}

// The settings are gathered and the mode read in the prepare stage. The mode read decides which
// sector address is used.
BOOL MPTestOperationQC1600Sata::WriteSettingToSip() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::WriteSettingToSip";
  DWORD flashType = 0;
  DWORD mapping = 0;
  DWORD lowPower = 0;
  DWORD romWord = 0;
  // The settings come before the mode read, which is why the frame does not
  // read the mode: an unread mode fails the step with text 33 and 105.
  const auto readSettingsAndMode = [&](StepRun& run) {
    // Taken from the shared configuration state, so configuration generation must already have set
    // it.
    flashType = NandFlashConfig::FlashTypeValue;
    (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &mapping);
    lowPower = LowPowerSetting();
    romWord = GenNewRomConfigValue();
    DebugPrint(L"%s -> [DUT %d] SPI tag: 0x%08x 0x%08x 0x%08x\n", where, m_nDut, flashType, mapping,
               romWord);
    if (!IsRunInEaMode(&m_bEaMode)) {
      SetDeviceInfo(GetMessageText(kTextGetDeviceModeFail), run.Title().GetString());
      SetDeviceInfo(GetMessageText(kTextFail), run.Title().GetString());
      // Ends the step after both messages, so the body and its writes never run.
      return StepGo::StopAndEnd;
    }
    DebugPrint(m_bEaMode ? L"%s -> [DUT %d] Run in ea mode" : L"%s -> [DUT %d] Run in rom mode",
               where, m_nDut);
    return StepGo::On;
  };
  return RunStep(
      MP_STEP_SET_FLASH_TYPE, {.prepare = readSettingsAndMode}, [&](StepRun& run) -> BOOL {
        // Each entry gives an offset within the sector, a source value, and a length of four
        // bytes.
        const BlockPatch words[] = {{SettingsSector::kFlashTypeOffset, &flashType, sizeof(DWORD)},
                                    {SettingsSector::kBankMappingOffset, &mapping, sizeof(DWORD)},
                                    {SettingsSector::kLowPowerOffset, &lowPower, sizeof(DWORD)},
                                    {SettingsSector::kRomWordOffset, &romWord, sizeof(DWORD)}};
        // Stops at the first failure: a sector that did not read is never
        // written.
        const BOOL result = RewriteBlock(SettingsSector::Address(m_bEaMode != 0), words,
                                         static_cast<int>(std::size(words)), where);
        SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
        return result;
      });
}

// The tag is cleared first, then flash type, mapping and ROM word, and low power only when asked.
// The loop stops at the first failed write, leaving later words unchanged.
BOOL MPTestOperationQC1600Sata::ClearSettingsWords(const CString& title, bool withLowPower) {
  const DWORD sector = SettingsSector::Address(m_bEaMode != 0);
  const DWORD tag = sector + SettingsSector::kTagOffset;
  const DWORD flashType = sector + SettingsSector::kFlashTypeOffset;
  const DWORD mapping = sector + SettingsSector::kBankMappingOffset;
  const DWORD romWord = sector + SettingsSector::kRomWordOffset;
  DWORD order[5] = {tag, flashType, mapping, romWord, sector + SettingsSector::kLowPowerOffset};
  const int count = withLowPower ? 5 : 4;
  for (int i = 0; i < count; ++i) {
    if (!SetRegisterVerified(title, order[i], 0)) return 0;
  }
  return 1;
}

BOOL MPTestOperationQC1600Sata::ClearSpiDlTag() {
  return RunStep(MP_STEP_CLEAR_DL_TAG_IN_SPI,
                 {.mode = StepFrame::Mode::IntoMember, .end = StepFrame::End::AfterClose},
                 [&](StepRun& run) -> BOOL {
                   const CString& title = run.Title();
                   const DWORD sector = SettingsSector::Address(m_bEaMode != 0);
                   // In ROM mode the sector is cleared only if it holds tagged settings. In EA
                   // mode it is always cleared.
                   if (!m_bEaMode) {
                     DWORD flashType = 0;
                     DWORD mapping = 0;
                     for (const auto& [address, value] :
                          {std::pair{sector + SettingsSector::kFlashTypeOffset, &flashType},
                           std::pair{sector + SettingsSector::kBankMappingOffset, &mapping}}) {
                       // The failing address is passed with the read-failure text.
                       if (!m_pSsd->DeviceReadReg(address, sizeof(DWORD), value)) {
                         SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(),
                                       address);
                         return 0;
                       }
                     }
                     // Without tagged settings the SPI holds nothing of the flow's.
                     if (!SettingsSector::Tagged(flashType, SettingsSector::kFlashTypeTag) ||
                         !SettingsSector::Tagged(mapping, SettingsSector::kMappingTag)) {
                       SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                       return 1;
                     }
                   }
                   // Low power is left as it is here.
                   if (!ClearSettingsWords(title, false)) return 0;
                   SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                   return 1;
                 });
}

BOOL MPTestOperationQC1600Sata::CheckSpiTag() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::CheckSpiTag";
  DWORD golden[3] = {};
  // Builds the expected words in the prepare stage. Missing keys leave their entries at 0.
  const auto readGolden = [&](StepRun&) {
    DWORD vendor = 0;
    (void)NandFlashConfig::GetConfigValue(L"FW_SECTION", L"FlashVendorNum", &vendor);
    (void)NandFlashConfig::GetConfigValue(CString(L"FLASHTYPE"), &golden[0]);
    (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &golden[1]);
    golden[2] = GenNewRomConfigValue();
    for (const DWORD each : kRomWordBit16Vendors) {
      // A listed vendor sets bit 16, so a generated ROM word of 0x7 becomes 0x10007.
      if (vendor == each) golden[2] |= 1u << 16;
    }
    return StepGo::On;
  };
  return RunStep(MP_STEP_CHECK_DEVICE_SETTING,
                 {.mode = StepFrame::Mode::IntoMember,
                  .prepare = readGolden,
                  .end = StepFrame::End::AfterClose},
                 [&](StepRun& run) -> BOOL {
                   const CString& title = run.Title();
                   DebugPrint(L"%s -> [DUT %d] EA: %d\n", where, m_nDut, m_bEaMode);
                   DWORD words[4] = {};
                   // words[3] is the tag word; it is only logged, never compared.
                   if (!ReadSettingsWords(title, SettingsSector::Address(m_bEaMode != 0), words))
                     return 0;
                   DebugPrint(L"%s -> [DUT %d] In SPI 0x%08x 0x%08x 0x%08x 0x%08x\n", where, m_nDut,
                              words[0], words[1], words[2], words[3]);
                   DebugPrint(L"%s -> [DUT %d] Golden 0x%08x 0x%08x 0x%08x\n", where, m_nDut,
                              golden[0], golden[1], golden[2]);
                   const bool differs =
                       words[0] != golden[0] || words[1] != golden[1] || words[2] != golden[2];
                   // Set only when all three words carry their tags and at least one differs. An
                   // untagged SPI counts as unchanged, and the step passes in every case once the
                   // words are read.
                   m_bSpiTagChanged =
                       SettingsSector::SettingsTagged(words[0], words[1], words[2]) && differs ? 1
                                                                                               : 0;
                   SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                   DebugPrint(L"%s -> [DUT %d] SPI tag: %d\n", where, m_nDut, m_bSpiTagChanged);
                   return 1;
                 });
}

// Reads flash type, mapping, ROM word and tag, in that order, and stops at the first failed read.
BOOL MPTestOperationQC1600Sata::ReadSettingsWords(const CString& title, DWORD sector,
                                                  DWORD words[4]) {
  const DWORD addresses[4] = {
      sector + SettingsSector::kFlashTypeOffset, sector + SettingsSector::kBankMappingOffset,
      sector + SettingsSector::kRomWordOffset, sector + SettingsSector::kTagOffset};
  for (int i = 0; i < 4; ++i) {
    if (!m_pSsd->DeviceReadReg(addresses[i], sizeof(DWORD), &words[i])) {
      SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(), addresses[i]);
      return 0;
    }
  }
  return 1;
}
