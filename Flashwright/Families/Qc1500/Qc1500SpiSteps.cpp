// The QC1500 line's SPI NOR steps. The NOR's last block holds the settings
// words - flash type (…FFE0), bank mapping (…FFE4), ROM configuration value
// (…FFF0) - each carrying its tag in its low nibble (5, 6, 7), and the
// download tag (…FFFC). No SPI access set-up is needed on this line; the
// download erases the whole NOR and writes the boot code from its start.
#include <cstring>
#include <iterator>

#include "DebugPrint.h"
#include "MessageText.h"
#include "PaddedImage.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "SpiWindow.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kSettingsBlockRom = SettingsSector::kAddress;
constexpr DWORD kSettingsBlockEa = SettingsSector::kEaAddress;
using SettingsSector::kBankMappingOffset;
using SettingsSector::kDownloadTagWord;
using SettingsSector::kFlashTypeOffset;
using SettingsSector::kTagOffset;
constexpr DWORD kRomConfigOffset = SettingsSector::kRomWordOffset;
// The tag nibbles the settings words carry, in the words' order.
constexpr DWORD kSettingTags[] = {SettingsSector::kFlashTypeTag, SettingsSector::kMappingTag,
                                  SettingsSector::kRomWordTag};
constexpr int kEraseSettleMs = 1000;

}  // namespace

BOOL MPTestOperationQC1500Nvme::ClearSpiTag() {
  const auto clear = [this](StepRun& run) -> BOOL {
    const wchar_t* where = L"MPTestOperationQC1500Nvme::ClearSpiTag";
    const CString& title = run.Title();
    const int ea = run.Ea();
    DebugPrint(L"%s -> EA: %d\n", where, ea);
    const DWORD block = ea ? kSettingsBlockEa : kSettingsBlockRom;
    // Read in the block's order; cleared from the tag word on, so that a
    // failure leaves no tag in front of half-cleared settings.
    const DWORD read[] = {block + kFlashTypeOffset, block + kBankMappingOffset,
                          block + kRomConfigOffset, block + kTagOffset};
    const DWORD cleared[] = {read[3], read[0], read[1], read[2]};
    if (!ea) {
      DWORD words[std::size(read)] = {};
      for (std::size_t i = 0; i < std::size(read); ++i) {
        if (!m_pSsd->DeviceReadReg(read[i], sizeof(DWORD), &words[i])) {
          SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(), read[i]);
          return 0;
        }
      }
      DebugPrint(L"%s -> 0x%08x 0x%08x 0x%08x 0x%08x\n", where, words[0], words[1], words[2],
                 words[3]);
      bool tagged = true;
      for (std::size_t i = 0; i < std::size(kSettingTags); ++i) {
        tagged = tagged && (words[i] & 0xF) == kSettingTags[i];
      }
      // Nothing of the settings is there: nothing to clear.
      if (!tagged && words[3] != kDownloadTagWord) {
        SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
        return 1;
      }
    }
    for (const DWORD address : cleared) {
      if (!SetRegisterVerified(title, address, 0)) return 0;
    }
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  };
  return RunStep(MP_STEP_CLEAR_DL_TAG_IN_SPI,
                 {.mode = StepFrame::Mode::ForBody, .end = StepFrame::End::AfterCloseEvenUnopened},
                 clear);
}

BOOL MPTestOperationQC1500Nvme::TryUnlockAndClearSpiTag() { return ClearSpiTag(); }

BOOL MPTestOperationQC1500Nvme::WriteSettingToSip() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::WriteSettingToSip";
  DWORD values[3] = {};
  int ea = 0;
  // The values (whose ROM configuration reads the drive) come before the
  // drive's mode.
  const auto readMode = [&](StepRun& run) {
    SettingsValues(values);
    DebugPrint(L"%s -> [DUT %d] SPI tag: 0x%08x 0x%08x 0x%08x\n", where, m_nDut, values[0],
               values[1], values[2]);
    return ReadModeForSettings(run.Title(), where, &ea) ? StepGo::On : StepGo::Stop;
  };
  const auto write = [&](StepRun& run) {
    const DWORD block = ea ? kSettingsBlockEa : kSettingsBlockRom;
    const BlockPatch words[] = {{kFlashTypeOffset, &values[0], sizeof(DWORD)},
                                {kBankMappingOffset, &values[1], sizeof(DWORD)},
                                {kRomConfigOffset, &values[2], sizeof(DWORD)}};
    const BOOL result = RewriteBlock(block, words, static_cast<int>(std::size(words)), where);
    SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
    return result;
  };
  // The step ends no step: the chain's next step posts the progress.
  return RunStep(MP_STEP_SET_FLASH_TYPE, {.prepare = readMode, .end = StepFrame::End::Never},
                 write);
}

BOOL MPTestOperationQC1500Nvme::DownloadSpi() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::DownloadSpi";
  PaddedImage image;
  const auto measure = [&](StepRun& run) {
    return MeasureSpiImage(where, run.Title(), image, kSpiSettingsSector) ? StepGo::On
                                                                          : StepGo::StopAndEnd;
  };
  const auto download = [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    if (!image.Load(*this, title)) return 0;
    if (!m_pSsd->DeviceEraseNor(0)) {
      SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
      return 0;
    }
    Sleep(kEraseSettleMs);
    DebugPrint(L"%s -> [DUT %d] Start to download fw bin file ......\n", where, m_nDut);
    if (!WriteBootCodeAndTag(title, image, nullptr)) return 0;
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  };
  return RunStep(MP_STEP_DOWNLOAD_SPI,
                 {.prepare = measure, .end = StepFrame::End::AfterCloseEvenUnopened}, download);
}
