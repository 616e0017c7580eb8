// The SPI code written by a loader in the controller: the host puts the
// DL-SPI loader into RAM and stages the image in RAM; the loader, started
// by an LLF init with the image's word count, copies it into the NOR. The
// host then tags the settings sector and checks the NOR, up to five times.
#include <cstring>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "PaddedImage.h"
#include "QrxSSD.h"
#include "SpiWindow.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr int kAttempts = 5;
constexpr DWORD kLoaderStartMs = 3000;
constexpr int kSectorPauseMs = 50;
constexpr DWORD kResponseBytes = 512;
// The LLF init carries the word count in two bytes.
constexpr DWORD kMaxWords = 0xFFFF;

}  // namespace

BOOL MPTestOperation::DownloadSpiNew() {
  const wchar_t* where = L"MPTestOperation::DownloadSpiNew";
  const CString loader = m_strDlSpiLoaderPath;
  PaddedImage image;
  // An image below the settings sector also keeps the loader's word count
  // within the 16 bits the LLF init carries.
  static_assert(kSpiImageMaxBytes / 4 <= kMaxWords);
  const auto measure = [&](StepRun& run) {
    const CString path = PackageFolder(*this) + m_strFwFileName;
    DebugPrint(L"%s -> [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
    DebugPrint(L"%s -> [DUT %d] File path: %s\n", where, m_nDut, loader.GetString());
    return image.Measure(*this, run.Title(), path) && SpiImageFits(*this, where, run.Title(), image)
               ? StepGo::On
               : StepGo::Stop;
  };
  return RunStep(
      MP_STEP_DOWNLOAD_SPI, {.begin = StepFrame::Begin::BeforeBody, .prepare = measure},
      [&](StepRun& run) -> BOOL {
        const CString& title = run.Title();
        if (!DownloadFile(m_dwDlSpiLoaderAddress, loader)) {
          SetDeviceInfo(GetMessageText(kTextCheckFileFail), title.GetString(), loader.GetString());
          return 0;
        }
        DebugPrint(L"%s -> [DUT %d] Start to download fw bin file ......\n", where, m_nDut);
        if (!image.Load(*this, title)) return 0;
        if (!StageSpiImage(where, title, image, m_dwSpiStagingAddress)) return 0;
        const DWORD words = image.Padded() / 4;
        const int polls = m_nLlfPollInterval > 0 ? m_nLlfInitTimeout / m_nLlfPollInterval : 0;
        // The outcome carries over from one attempt to the next: an attempt
        // whose loader never answered passes only on an earlier success.
        BOOL outcome = 1;
        int attempt = 1;
        for (; attempt <= kAttempts; ++attempt) {
          DebugPrint(L"%s -> [DUT %d] DL SPI %d / %d\n", where, m_nDut, attempt, kAttempts);
          if (!m_pSsd->DeviceLlfInit(static_cast<int>(words & 0xFF),
                                     static_cast<int>((words >> 8) & 0xFF))) {
            DebugPrint(L"%s -> [DUT %d] Llf init fail\n", where, m_nDut);
            return 0;
          }
          Sleep(kLoaderStartMs);
          BYTE response[kResponseBytes] = {};
          const LlfPoll state = PollLlfResponse(polls, m_nLlfPollInterval, response);
          if (state == LlfPoll::Done) {
            outcome = 1;
          } else {
            // Texts 58, 107 with the response kept, or 108: only a loader still
            // running goes on to the NOR's check.
            (void)ReportLlfPoll(title, state, response, L"LLF init get error, resp data:",
                                LlfErrorText::Category);
            if (state != LlfPoll::Running) return 0;
          }

          // A NOR that differs fails this attempt; the loader's own verdict
          // stands otherwise.
          const SpiCheck check = TagAndCheckSpi(where, title, image, kSectorPauseMs, nullptr);
          if (check == SpiCheck::Failed) return 0;
          if (check == SpiCheck::Differs) outcome = 0;
          if (outcome) break;
        }
        if (!outcome) {
          SetDeviceInfo(GetMessageText(kTextCheckSpiFail), title.GetString());
          return 0;
        }
        SetDeviceInfo(GetMessageText(kTextPassCount), title.GetString(), attempt);
        return 1;
      });
}

BOOL MPTestOperation::StageSpiImage(const wchar_t* where, const CString& title,
                                    const PaddedImage& image, DWORD address) {
  for (DWORD offset = 0; offset < image.Padded(); offset += kSpiSectorBytes) {
    if (!m_pSsd->DeviceWriteBlk(address + offset, 1, kSpiSectorBytes, image.Data() + offset)) {
      DebugPrint(L"%s -> [DUT %d] Write spi: %d fail\n", where, m_nDut, offset);
      SetDeviceInfo(GetMessageText(kTextWriteSpiFail), title.GetString());
      return 0;
    }
  }
  return 1;
}

MPTestOperation::SpiCheck MPTestOperation::TagAndCheckSpi(const wchar_t* where,
                                                          const CString& title,
                                                          const PaddedImage& image, int pauseMs,
                                                          const BlockPatch* besideTag) {
  BYTE tagged[kSpiSectorBytes] = {};
  if (!m_pSsd->DeviceReadBlk(kSpiSettingsSector, 1, kSpiSectorBytes, tagged)) {
    SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
    return SpiCheck::Failed;
  }
  SetDownloadTag(tagged);
  if (besideTag != nullptr && besideTag->offset <= kSpiSectorBytes &&
      besideTag->length <= kSpiSectorBytes - besideTag->offset) {
    std::memcpy(tagged + besideTag->offset, besideTag->bytes, besideTag->length);
  }
  if (!m_pSsd->DeviceWriteBlk(kSpiSettingsSector, 1, kSpiSectorBytes, tagged)) {
    SetDeviceInfo(GetMessageText(kTextWriteSpiFail), title.GetString());
    return SpiCheck::Failed;
  }
  if (pauseMs > 0) Sleep(static_cast<DWORD>(pauseMs));
  DebugPrint(L"%s -> [DUT %d] Compare spi\n", where, m_nDut);
  SpiCheck found = SpiCheck::Verified;
  const DWORD length = image.Length();
  BYTE piece[kSpiSectorBytes];
  for (DWORD offset = 0; offset < length; offset += kSpiSectorBytes) {
    std::memset(piece, 0, sizeof(piece));
    if (!m_pSsd->DeviceReadBlk(kSpiWindowAddress + offset, 1, kSpiSectorBytes, piece)) {
      DebugPrint(L"%s -> [DUT %d] Read spi: %d fail\n", where, m_nDut, offset);
      SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
      return SpiCheck::Failed;
    }
    const DWORD compared = length - offset < kSpiSectorBytes ? length - offset : kSpiSectorBytes;
    if (!IsBufferEqual(piece, image.Data() + offset, static_cast<int>(compared))) {
      DebugPrint(L"%s -> [DUT %d] Compare spi: %d fail\n", where, m_nDut, offset);
      found = SpiCheck::Differs;
      break;
    }
  }
  std::memset(piece, 0, sizeof(piece));
  if (!m_pSsd->DeviceReadBlk(kSpiSettingsSector, 1, kSpiSectorBytes, piece)) {
    SetDeviceInfo(GetMessageText(kTextReadSpiFail), title.GetString());
    return SpiCheck::Failed;
  }
  if (!IsBufferEqual(piece, tagged, kSpiSectorBytes)) {
    DebugPrint(L"%s -> [DUT %d] Compare spi: 0x%x fail\n", where, m_nDut, kSpiSettingsSector);
    found = SpiCheck::Differs;
  }
  return found;
}
