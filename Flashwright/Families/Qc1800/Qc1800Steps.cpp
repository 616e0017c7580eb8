// MPTestOperationQC1800Sata: its constants, flash-ID choice and the steps it
// replaces: the SPI tag cleared after an unlock, the system block destroyed
// by LLF execute, the SPI image programmed by the controller with the ROM
// code's CRC beside the tag, the ROM's FC default mode.
#include <optional>

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "FlashIdentification.h"
#include "MessageText.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "OperationOwner.h"
#include "PaddedImage.h"
#include "Qc1800/MPTestOperationQC1800Sata.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// The register the OTP side of the read-ID needs before each position.
constexpr DWORD kReadIdOtpRegister = 0xFF1FC70C;
// Written to kReadIdOtpRegister before each position's read-ID command.
constexpr DWORD kReadIdOtpValue = 2;
// The LLF execute command and window that DestroySblock sends. The bank count goes along as the
// command's one-byte parameter.
constexpr BYTE kExecuteDestroySblock = 5;
constexpr DWORD kExecuteDestroyWindow = 0x80000;
// Used when the configuration has no 0xc58_2_BankNum entry.
constexpr int kDefaultBankCount = 2;
// Bit 31 of the configuration's FLASHTYPE asks for the default mode. The mode itself sits in the
// register's top byte.
constexpr DWORD kFcDefaultModeRegister = 0x802001A4;
constexpr DWORD kFlashTypeDefaultMode = 0x80000000;
constexpr BYTE kFcDefaultMode = 1;

}  // namespace

// Built on the QC1600's addresses. m_nCheckBankCount stays 0 until DestroySblock stores the
// configured bank count.
MPTestOperationQC1800Sata::MPTestOperationQC1800Sata()
    : MPTestOperationQC1600Sata(kQc1600Addresses) {
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1800Sata::MPTestOperationQC1800Sata");
  m_strFwFileName = L"QC1800.bin";
  m_strDlSpiLoaderPattern = L"QC1800_banka1_llf*.ram";
  m_nCheckBankCount = 0;
}

MPTestOperationQC1800Sata::~MPTestOperationQC1800Sata() = default;

BOOL MPTestOperationQC1800Sata::ReadFlashIds() {
  // m_bWholeSystem is the value AutoGenConfig last stored, so the choice follows the most recent
  // configuration run.
  return m_bWholeSystem ? MPTestOperation::RetriveFlashInfo() : RetriveFlashInfoSpecially();
}

BOOL MPTestOperationQC1800Sata::RetriveFlashInfoSpecially() {
  const wchar_t* where = L"MPTestOperationQC1800Sata::RetriveFlashInfoSpecially";
  // The register write must succeed before the position's read command is sent. The && skips the
  // read when it fails.
  const BOOL read = ReadIdsPerPosition(where, [this](int ce, int channel) -> BOOL {
    const DWORD value = kReadIdOtpValue;
    return m_pSsd->DeviceWriteReg(kReadIdOtpRegister, sizeof(value), &value) &&
           PassReadFlashIdCmdSpecially(ce, channel);
  });
  if (!read) return 0;
  // A drive whose positions all answer blank or unread has no flash to
  // detect: the reading fails here rather than in the later checks.
  bool found = false;
  // Every non-empty ID is logged, not just the first one found, so the log shows all positions
  // that answered.
  for (int position = 0; position < FlashIdList.GetSize(); ++position) {
    if (IsEmptyFlashId(FlashIdList[position])) continue;
    DebugPrint(L"%s -> [DUT %d] Get flash id: %s\n", where, m_nDut,
               FlashIdList[position].GetString());
    found = true;
  }
  if (!found) {
    DebugPrint(L"%s -> [DUT %d] No valid flash id\n", where, m_nDut);
    return 0;
  }
  return 1;
}

BOOL MPTestOperationQC1800Sata::AutoGenConfig() {
  (void)IsDeviceWholeSystem(&m_bWholeSystem);
  return GenerateConfig(L"MPTestOperationQC1800Sata::AutoGenConfig", true);
}

BOOL MPTestOperationQC1800Sata::DetectFlashProperty() {
  return DetectFlashPropertyIn(L"MPTestOperationQC1800Sata::DetectFlashProperty");
}

BOOL MPTestOperationQC1800Sata::DetectFlashPropertyUpdateConfig() {
  return DetectFlashPropertyUpdateConfigIn(
      L"MPTestOperationQC1800Sata::DetectFlashPropertyUpdateConfig");
}

BOOL MPTestOperationQC1800Sata::LoadFlashId(int postProgress) {
  return LoadFlashIdStep(postProgress, [this] {
    // The flash-ID address is set before the read, so the read targets this drive's ID area.
    SetFlashIdAddress();
    return ReadFlashIds();
  });
}

BOOL MPTestOperationQC1800Sata::TryUnlockAndClearSpiTag() {
  const wchar_t* where = L"MPTestOperationQC1800Sata::TryUnlockAndClearSpiTag";
  // The prepare step drives the LLF mode pins and ignores the result; it always lets the body run.
  return RunStep(MP_STEP_CLEAR_DL_TAG_IN_SPI,
                 {.mode = StepFrame::Mode::IntoMember,
                  .prepare =
                      [this](StepRun&) {
                        (void)SetLlfModePins();
                        return StepGo::On;
                      },
                  .end = StepFrame::End::AfterClose},
                 [&](StepRun& run) -> BOOL {
                   const CString& title = run.Title();
                   DebugPrint(L"%s -> EA: %d\n", where, m_bEaMode);
                   // In EA mode the SPI is not read, so the unlock and clear always run. Otherwise
                   // either tagged settings or the download tag in the fourth word is enough to
                   // trigger them.
                   if (!m_bEaMode) {
                     DWORD words[4] = {};
                     if (!ReadSettingsWords(title, SettingsSector::Address(false), words)) return 0;
                     DebugPrint(L"%s -> 0x%08x 0x%08x 0x%08x 0x%08x\n", where, words[0], words[1],
                                words[2], words[3]);
                     // Nothing of the flow's in the SPI: nothing to clear.
                     if (!SettingsSector::SettingsTagged(words[0], words[1], words[2]) &&
                         words[3] != SettingsSector::kDownloadTagWord) {
                       SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                       return 1;
                     }
                   }
                   // The unlock comes first, because the NOR has to be unlocked before the
                   // settings words can be cleared.
                   if (!SetModeBitsAndLlfMode(title, where)) return 0;
                   if (!ClearSettingsWords(title, true)) return 0;
                   SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                   return 1;
                 });
}

BOOL MPTestOperationQC1800Sata::DestroySblock() {
  // The count read here is also kept in m_nCheckBankCount for later checks. It travels to the
  // drive as a single byte.
  const int banks =
      NandFlashConfig::ConfigIni.GetValueInt("FW_SECTION", "0xc58_2_BankNum", kDefaultBankCount);
  m_nCheckBankCount = banks;
  // An error answer passes as well: the system block is gone either way.
  return DestroySblockBy(L"MPTestOperationQC1800Sata::DestroySblock",
                         {.command = kExecuteDestroySblock,
                          .parameter = static_cast<BYTE>(banks),
                          .window = kExecuteDestroyWindow,
                          .errorPasses = true});
}

BOOL MPTestOperationQC1800Sata::DownloadSpiNew() {
  const wchar_t* where = L"MPTestOperationQC1800Sata::DownloadSpiNew";
  return RunSpiDownloadStep(
      where,
      [&](const CString& title, PaddedImage& image) -> BOOL {
        // The NOR is erased before staging. A failed erase ends the step without programming.
        if (!EraseNorQuarters(title)) return 0;
        // The window computes the CRC of the ROM code in its own thread; the
        // worker waits for the answer.
        const auto romCodeCrc = [this]() -> std::optional<DWORD> {
          if (m_pOwnerWnd != nullptr) (void)m_pOwnerWnd->SendMessage(WM_GET_ROM_CODE_CRC, 0, 0);
          const OperationOwner* owner = Owner();
          if (owner == nullptr || owner->RomCodeCrc == kNoRomCodeCrc) return std::nullopt;
          return owner->RomCodeCrc;
        };
        return StageAndProgramSpi(where, title, image,
                                  {.attempts = m_nDlSpiRetry, .romCodeCrc = romCodeCrc});
      },
      StepFrame::Begin::BeforeBody);
}

BOOL MPTestOperationQC1800Sata::PatchRomFcConfiguration() {
  const wchar_t* where = L"MPTestOperationQC1800Sata::PatchRomFcConfiguration";
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  DWORD flashType = 0;
  if (!NandFlashConfig::GetConfigValue(CString(L"FLASHTYPE"), &flashType)) {
    DebugPrint(L"%s [DUT %d] Get default mode fail\n", where, m_nDut);
    return 0;
  }
  // With bit 31 clear the configuration asks for no default mode, so the register is left
  // untouched.
  if ((flashType & kFlashTypeDefaultMode) == 0) {
    DebugPrint(L"%s [DUT %d] Default mode ready\n", where, m_nDut);
    return 1;
  }
  DWORD value = 0;
  if (!m_pSsd->DeviceReadReg(kFcDefaultModeRegister, sizeof(value), &value)) {
    DebugPrint(L"%s [DUT %d] Read reg fail\n", where, m_nDut);
    return 0;
  }
  DebugPrint(L"%s [DUT %d] Read reg 0x%08x\n", where, m_nDut, value);
  // Example: register 0x01ABCDEF already carries mode 1 and is left as is. Register 0x02ABCDEF
  // becomes 0x01ABCDEF, keeping its low 24 bits.
  if ((value >> 24) == kFcDefaultMode) {
    DebugPrint(L"%s [DUT %d] Default mode ready\n", where, m_nDut);
    return 1;
  }
  value = (value & 0x00FFFFFF) | static_cast<DWORD>(kFcDefaultMode) << 24;
  DebugPrint(L"%s [DUT %d] Write reg 0x%08x\n", where, m_nDut, value);
  if (!m_pSsd->DeviceWriteReg(kFcDefaultModeRegister, sizeof(value), &value)) {
    DebugPrint(L"%s [DUT %d] Write reg fail\n", where, m_nDut);
    return 0;
  }
  // The write is followed by an LLF execute with 255, 255 and 0. The step fails if either the
  // write or the execute fails.
  if (!m_pSsd->DeviceLlfExecute(255, 255, 0)) {
    DebugPrint(L"%s -> [DUT %d] LlfExecute fail\n", where, m_nDut);
    return 0;
  }
  return 1;
}
