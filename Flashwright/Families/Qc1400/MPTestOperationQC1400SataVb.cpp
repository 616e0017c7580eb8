// MPTestOperationQC1400SataVb: SPI detection by the probe word and the
// low-power tag in efuse. The tag takes a 16-bit half of an efuse word at
// a time; a word whose both halves are used is closed with all ones and the
// next word taken. Efuse cannot be undone: the walk never goes past the
// efuse's last word (beyond it the index would wrap onto word 0).
#include "Qc1400/MPTestOperationQC1400SataVb.h"
#include "ControllerFamily.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kProbeWord = 0xBFC7FF44;
constexpr DWORD kBlank = 0xFFFFFFFF;
constexpr DWORD kLowPower = 0xFFFFFFFF;
constexpr int kFirstLowPowerWord = 12;

// Which half of the word holds the tag.
enum class Half { Low, High };

}  // namespace

void MPTestOperationQC1400SataVb::CheckSpiExist() {
  const wchar_t* where = L"MPTestOperationQC1400SataVb::CheckSpiExist";
  m_bSpiDetected = 1;
  int autoDetection = 0;
  if (!NandFlashConfig::GetConfigValue(L"TEST_PARAMETER", L"SPI_AUTO_DETECTION", &autoDetection))
    autoDetection = 0;
  if (autoDetection == 0) {
    DebugPrint(L"%s -> [DUT %d] spiAutoDetection = %d bSpiExist = %d\n", where, m_nDut,
               autoDetection, m_bSpiDetected);
    return;
  }
  if (m_bEaMode) {
    m_bSpiDetected = 1;
    DebugPrint(L"%s -> [DUT %d] EaMode bSpiExist = %d\n", where, m_nDut, m_bSpiDetected);
    return;
  }
  // A blank probe word: the ROM found an SPI flash to read. A failed read
  // leaves the word blank.
  DWORD probe = kBlank;
  {
    const DriveSession session(m_pSsd);
    if (session.IsOpen()) (void)m_pSsd->DeviceReadReg(kProbeWord, sizeof probe, &probe);
  }
  m_bSpiDetected = probe == kBlank ? 1 : 0;
  DebugPrint(L"%s -> [DUT %d] RomMode bSpiExist = %d\n", where, m_nDut, m_bSpiDetected);
}

BOOL MPTestOperationQC1400SataVb::SetLpInEfuse() {
  const wchar_t* where = L"MPTestOperationQC1400SataVb::SetLpInEfuse";
  // A drive that cannot be opened ends the step with text 31, as every
  // efuse failure after it does.
  const StepFrame frame{.end = StepFrame::End::BeforeCloseEvenUnopened};
  return RunStep(MP_STEP_SET_FLASH_TYPE, frame, [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    const auto fail = [&] {
      SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
      return 0;
    };
    const DWORD tag = kLowPower & 0xFFFF;
    // Two efuse units a word: the last word's high half is the last unit.
    const int lastWord =
        ControllerFamily::EfuseUnits(ControllerFamily::EfuseVariantOf(m_pSsd->IcTypeCode)) / 2 - 1;
    int word = kFirstLowPowerWord;
    DWORD value = 0;
    if (!m_pSsd->ReadEfuse(word * 2, &value)) return fail();
    DebugPrint(L"%s -> [DUT %d] Get efuse data0: %d 0x%08x\n", where, m_nDut, word, value);
    if (value == 0) {
      DebugPrint(L"%s -> [DUT %d] Skip low power setting\n", where, m_nDut);
    } else {
      Half written = Half::Low;
      // A half that already holds the tag passes as it stands: only a half
      // written here is read back.
      bool verify = true;
      for (;;) {
        if (!m_pSsd->ReadEfuse(word * 2, &value)) return fail();
        DebugPrint(L"%s -> [DUT %d] Get efuse data1: %d 0x%08x\n", where, m_nDut, word, value);
        const DWORD low = value & 0xFFFF;
        const DWORD high = value >> 16;
        if (low == 0) {
          const DWORD data = tag;
          DebugPrint(L"%s -> [DUT %d] Write efuse data0: %d 0x%08x\n", where, m_nDut, word, data);
          if (!m_pSsd->WriteEfuse(word * 2, data)) return fail();
          written = Half::Low;
          break;
        }
        if (high == 0) {
          if (low == tag) {
            DebugPrint(L"%s -> [DUT %d] Skip low power setting0, 0x%08x 0x%08x\n", where, m_nDut,
                       low, tag);
            verify = false;
            break;
          }
          const DWORD data = (kLowPower << 16) | 0xFFFF;
          DebugPrint(L"%s -> [DUT %d] Write efuse data1: %d 0x%08x\n", where, m_nDut, word, data);
          if (!m_pSsd->WriteEfuse(word * 2, data)) return fail();
          written = Half::High;
          break;
        }
        if (high == tag) {
          DebugPrint(L"%s -> [DUT %d] Skip low power setting1, 0x%08x 0x%08x\n", where, m_nDut,
                     high, tag);
          verify = false;
          break;
        }
        if (word >= lastWord) {
          DebugPrint(L"%s -> [DUT %d] No efuse word left for the low power tag\n", where, m_nDut);
          return fail();
        }
        DebugPrint(L"%s -> [DUT %d] Write efuse data2: %d 0x%08x\n", where, m_nDut, word, kBlank);
        if (!m_pSsd->WriteEfuse(word * 2, kBlank)) return fail();
        ++word;
      }
      if (verify) {
        if (!m_pSsd->ReadEfuse(word * 2, &value)) return fail();
        DebugPrint(L"%s -> [DUT %d] LowPower Tag -> addr: %d,value: 0x%x\n", where, m_nDut, word,
                   value);
        const DWORD half = written == Half::Low ? value & 0xFFFF : value >> 16;
        if (half != tag) return fail();
      }
    }
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  });
}
