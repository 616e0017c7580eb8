// Flash detection for the package and the flows: the drive's flash IDs read
// and checked, the remapping words, the support-list entry and its note;
// and the flash-ID load that first brings a ROM-mode drive to its SPI code.
#include <cstring>

#include "DebugPrint.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "OwnedText.h"
#include "StepTextIds.h"

// The geometry that CheckAllFlashId last read from the configuration.
BYTE FlashChannelCount = 0;
BYTE FlashCeCount = 0;
// While nonzero, DetectFlashType reads and looks up the IDs again; none of the code here clears
// it.
int FlashDetectPending = 1;
int FlashListLoaded = 0;

BOOL MPTestOperation::AutoDetectFlashType(CString* note) {
  // Detection that maps the banks through ParseIdToGetBankMapping.
  return DetectFlashType(note, [this] { return ParseIdToGetBankMapping(); });
}

// Runs under FlashDetectGuard so that only one detection at a time uses the shared ID list and
// flash index. When detection is not pending, it reports Found for the flash already current
// without reading the drive. The note is copied to *note even when the property lookup fails.
BOOL MPTestOperation::DetectFlashType(CString* note, const std::function<BOOL()>& mapBanks) {
  const wchar_t* where = L"MPTestOperation::AutoDetectFlashType";
  DebugPrint(L"%s -> [DUT %d] Detect flash type, pending: %d\n", where, m_nDut, FlashDetectPending);
  const FlashDetectGuard guard;
  if (FlashDetectPending) {
    if (!ReadCheckAndMapFlashIds(where, mapBanks)) return 0;
    if (!GetFlashIndexList()) {
      DebugPrint(L"%s -> [DUT %d] GetFlashIndexList fail\n", where, m_nDut);
      m_flashDetect = FlashDetectResult::NotListed;
      return 0;
    }
    // When several entries match, the first one in the list becomes current.
    NandFlashConfig::CurrentFlashIndex = NandFlashConfig::FlashIndexList[0];
  }
  m_flashDetect = FlashDetectResult::Found;
  CString found;
  (void)NandFlashConfig::GetFlashPropertyValue(L"Note", &found);
  if (note != nullptr) *note = found;
  return 1;
}

// A failed read is recorded as Unread; a failed check or bank mapping is recorded as InvalidIds.
BOOL MPTestOperation::ReadCheckAndMapFlashIds(const wchar_t* where,
                                              const std::function<BOOL()>& mapBanks) {
  if (!RetriveFlashInfo()) {
    DebugPrint(L"%s -> [DUT %d] RetriveFlashInfo fail\n", where, m_nDut);
    m_flashDetect = FlashDetectResult::Unread;
    return 0;
  }
  if (!CheckAndGetFlashId()) {
    DebugPrint(L"%s -> [DUT %d] CheckAndGetFlashId fail\n", where, m_nDut);
    m_flashDetect = FlashDetectResult::InvalidIds;
    return 0;
  }
  if (!mapBanks()) {
    DebugPrint(L"%s -> [DUT %d] ParseIdToGetBankMapping fail\n", where, m_nDut);
    m_flashDetect = FlashDetectResult::InvalidIds;
    return 0;
  }
  return 1;
}

// The int argument is unused. An EA-mode drive is read at once; otherwise the ROM reset, SPI
// download, settings write and SPI reset run in that order and stop at the first failure.
BOOL MPTestOperation::LoadFlashId(int) {
  int ea = 0;
  if (!IsRunInEaMode(&ea)) return 0;
  if (ea) return RetriveFlashInfo();
  // The steps below bring the drive to its SPI code without progress posts;
  // posting stays off afterwards.
  m_bPostProgress = 0;
  if (!ResetDeviceToRomCode() || !DownloadSpi() || !WriteSettingToSip() ||
      !ResetDeviceToSpiCode()) {
    return 0;
  }
  return RetriveFlashInfo();
}

// The checks run in order: a capacity read that fails, then a whole-system drive, then a failed ID
// load, each with its own text. Success posts lParam 0; failure posts an owned copy of m_szMessage
// limited to kMessageChars - 1 characters.
BOOL MPTestOperation::LoadFlashIdTask(CWnd* target) {
  m_bPostProgress = 1;
  std::memset(m_szMessage, 0, sizeof(m_szMessage));
  int failure = kTextGetFlashIdFail;
  if (!IsDeviceWholeSystem(&m_bWholeSystem)) {
    failure = kTextDeviceOperationFail;
  } else if (m_bWholeSystem) {
    failure = kTextWholeSystem;
  } else if (LoadFlashId(1)) {
    if (target != nullptr) {
      (void)target->PostMessage(WM_FLASH_ID_RESULT, static_cast<WPARAM>(m_nDut), 0);
    }
    return 1;
  }
  // The text goes in as an argument to "%s", so a % inside it is not read as a format.
  SetDeviceInfo(L"%s", GetMessageText(failure));
  if (target != nullptr) {
    (void)PostOwnedString(target->GetSafeHwnd(), WM_FLASH_ID_RESULT, static_cast<WPARAM>(m_nDut),
                          m_szMessage, kMessageChars - 1);
  }
  return 0;
}
