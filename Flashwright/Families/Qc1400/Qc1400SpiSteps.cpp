// MPTestOperationQC1400Sata: the SPI NOR steps. The image goes through the
// ROM's window after NOR sectors 1-4 were erased between the SPI
// controller's prepare and finish steps; the settings words sit in the
// settings sector (low power at 0x1F8) and the ROM takes them only once
// the end marker follows them.
#include "DebugPrint.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "PaddedImage.h"
#include "Qc1300/Qc1300Addresses.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "SpiWindow.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr int kFirstSector = 1;
constexpr int kLastSector = 4;
constexpr int kEraseSettleMs = 500;
constexpr DWORD kBurstWriteBit = 0x2;

using SettingsSector::kFlashTypeOffset;
using SettingsSector::kLowPowerOffset;
constexpr DWORD kMappingOffset = SettingsSector::kBankMappingOffset;
constexpr DWORD kEndMarkerAddress =
    SettingsSector::kAddress + SettingsSector::kQc1400EndMarkerOffset;
constexpr DWORD kEndMarker = 0x33666633;

}  // namespace

BOOL MPTestOperationQC1400Sata::DownloadSpi() {
  const wchar_t* where = L"MPTestOperationQC1400Sata::DownloadSpi";
  return RunSpiDownloadStep(
      where,
      [&](const CString& title, PaddedImage& image) -> BOOL {
        const auto eraseFailed = [&]() -> BOOL {
          SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
          return 0;
        };
        if (!SpiDownloadPrepare()) return eraseFailed();
        if (!EraseNorQuarters(title)) return 0;
        if (!SpiDownloadFinish()) return eraseFailed();
        // The SPI controller's burst write on; what the register says is not
        // checked.
        DWORD burst = 0;
        (void)m_pSsd->DeviceReadReg(qc1300::kBurstWriteRegister, sizeof burst, &burst);
        burst |= kBurstWriteBit;
        (void)m_pSsd->DeviceWriteReg(qc1300::kBurstWriteRegister, sizeof burst, &burst);
        return HostWritesSpiImage(where, title, image);
      },
      StepFrame::Begin::BeforeBody);
}

BOOL MPTestOperationQC1400Sata::EraseNorQuarters(const CString& title) {
  for (int sector = kFirstSector; sector <= kLastSector; ++sector) {
    if (!m_pSsd->DeviceEraseNor(sector)) {
      SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
      return 0;
    }
    Sleep(kEraseSettleMs);
  }
  return 1;
}

BOOL MPTestOperationQC1400Sata::HostWritesSpiImage(const wchar_t* where, const CString& title,
                                                   PaddedImage& image) {
  DebugPrint(L"%s -> [DUT %d] Start to download fw bin file ......\n", where, m_nDut);
  if (!image.Load(*this, title)) return 0;
  if (!WriteSpiImageAndTag(title, image, {})) return 0;
  SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
  return 1;
}

BOOL MPTestOperationQC1400Sata::WriteSettingToSip() {
  const wchar_t* where = L"MPTestOperationQC1400Sata::WriteSettingToSip";
  const DWORD flashType = NandFlashConfig::FlashTypeValue;
  DWORD mapping = 0;
  (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &mapping);
  DWORD lowPower = 0;
  if (!NandFlashConfig::GetConfigValue(L"TEST_PARAMETER", L"LOW_POWER", &lowPower))
    lowPower = 0xFFFFFFFF;
  DebugPrint(L"%s -> [DUT %d] Flash type: 0x%08x, mapping: 0x%08x, low power: 0x%08x\n", where,
             m_nDut, flashType, mapping, lowPower);
  // The step neither begins nor ends: the chain's next step posts.
  const StepFrame frame{.begin = StepFrame::Begin::TitleOnly, .end = StepFrame::End::Never};
  return RunStep(MP_STEP_SET_FLASH_TYPE, frame, [&](StepRun& run) -> BOOL {
    const BlockPatch words[] = {{kFlashTypeOffset, &flashType, sizeof(DWORD)},
                                {kMappingOffset, &mapping, sizeof(DWORD)},
                                {kLowPowerOffset, &lowPower, sizeof(DWORD)}};
    // Stops at the first failure: a sector that did not read is never
    // written, and no end marker follows words that did not go in.
    if (!RewriteBlock(kSpiSettingsSector, words, static_cast<int>(std::size(words)), where)) {
      SetDeviceInfo(GetMessageText(kTextFail), run.Title().GetString());
      return 0;
    }
    const DWORD marker = kEndMarker;
    (void)m_pSsd->DeviceWriteReg(kEndMarkerAddress, sizeof marker, &marker);
    SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
    return 1;
  });
}

BOOL MPTestOperationQC1400Sata::ClearSpiDlTag() {
  const StepFrame frame{.end = StepFrame::End::AfterCloseEvenUnopened};
  return RunStep(MP_STEP_CLEAR_DL_TAG_IN_SPI, frame, [&](StepRun& run) -> BOOL {
    if (!EraseNorQuarters(run.Title())) return 0;
    SetDeviceInfo(GetMessageText(kTextPass), run.Title().GetString());
    return 1;
  });
}

void MPTestOperationQC1400Sata::CheckSpiExist() {
  m_bSpiExist = 1;
  DebugPrint(L"%s -> [DUT %d] bSpiExist = %d\n", L"MPTestOperationQC1400Sata::CheckSpiExist",
             m_nDut, m_bSpiExist);
}
