// The SPI code written by the host through the ROM's window, tagged for the
// ROM to start it; and the SPI controller's control sequence around a
// host-side SPI write.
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

constexpr int kSpiPiecePauseMs = 20;
constexpr int kSectorPauseMs = 50;
// This is the value 100b in the mode field, bits 2-4.
constexpr DWORD kSpiHostMode = 0x10;

}  // namespace

// The buffer must hold at least a whole 512-byte sector; the four tag bytes go at offset 0x1FC,
// its last four.
void SetDownloadTag(BYTE* sector) {
  std::memcpy(sector + kDownloadTagOffset, kDownloadTag, sizeof(kDownloadTag));
}

// With the default end, the limit is 0xBFC7FE00 - 0xBFC40000 = 0x3FE00 bytes, so an image of
// 0x3FE01 bytes is refused.
bool SpiImageFits(MPTestOperation& operation, const wchar_t* where, const CString& title,
                  const PaddedImage& image, DWORD end) {
  // The padding stays below `end` too: the limit is a whole block.
  if (image.Length() <= end - kSpiWindowAddress) return true;
  DebugPrint(L"%s -> [DUT %d] Image of %u bytes reaches 0x%08x\n", where, operation.m_nDut,
             image.Length(), end);
  image.RefuseData(operation, title);
  return false;
}

BOOL MPTestOperation::DownloadSpi() {
  const wchar_t* where = L"MPTestOperation::DownloadSpi";
  PaddedImage image;
  const auto measure = [&](StepRun& run) {
    const CString path = PackageFolder(*this) + m_strFwFileName;
    DebugPrint(L"%s -> [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
    // The image is measured and checked before anything reaches the drive; a failure stops the
    // step with StopAndEnd.
    return image.Measure(*this, run.Title(), path) && SpiImageFits(*this, where, run.Title(), image)
               ? StepGo::On
               : StepGo::StopAndEnd;
  };
  return RunStep(
      MP_STEP_DOWNLOAD_SPI, {.prepare = measure, .end = StepFrame::End::AfterCloseEvenUnopened},
      [&](StepRun& run) -> BOOL {
        const CString& title = run.Title();
        if (!m_pSsd->DeviceEraseNor(0)) {
          SetDeviceInfo(GetMessageText(kTextEraseNorFail), title.GetString());
          return 0;
        }
        DebugPrint(L"%s -> [DUT %d] Start to download fw bin file ......\n", where, m_nDut);
        if (!image.Load(*this, title)) return 0;
        if (!WriteSpiImageAndTag(
                title, image,
                {.pauseBeforeWriteMs = kSpiPiecePauseMs, .pauseAfterWriteMs = kSpiPiecePauseMs})) {
          return 0;
        }
        SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
        return 1;
      });
}

// The tag is written only after every piece of the padded image has been written and verified, so
// a failed image write returns before any tag goes out.
BOOL MPTestOperation::WriteSpiImageAndTag(const CString& title, const PaddedImage& image,
                                          const PieceLoopOptions& pieces) {
  if (!WriteVerifiedPieces(title, kSpiWindowAddress, image.Data(), image.Padded(), pieces))
    return 0;
  return WriteDownloadTag(title);
}

// The current sector is read first, so the tag is added to the settings words already there
// instead of wiping them.
BOOL MPTestOperation::WriteDownloadTag(const CString& title) {
  BYTE sector[kSpiSectorBytes] = {};
  if (!m_pSsd->DeviceReadBlk(kSpiSettingsSector, 1, kSpiSectorBytes, sector)) {
    SetDeviceInfo(GetMessageText(kTextReadBlockFail), title.GetString(), kSpiSettingsSector);
    return 0;
  }
  SetDownloadTag(sector);
  return WriteVerifiedPieces(title, kSpiSettingsSector, sector, kSpiSectorBytes,
                             {.pauseAfterWriteMs = kSectorPauseMs});
}

// Starting from 0, the three writes are 0x02, 0x12 and 0x10. The first write that fails returns 0
// and leaves the register partway through the sequence.
BOOL MPTestOperation::SpiDownloadPrepare() {
  DWORD value = 0;
  if (!m_pSsd->DeviceReadReg(kSpiControlRegister, sizeof(value), &value)) return 0;
  // Bit 1 set; then bits 4:2 to 100b; then bit 1 clear.
  const DWORD steps[] = {
      value | kSpiAccessBit, ((value | kSpiAccessBit) & ~kSpiModeBits) | kSpiHostMode,
      (((value | kSpiAccessBit) & ~kSpiModeBits) | kSpiHostMode) & ~kSpiAccessBit};
  for (const DWORD step : steps) {
    if (!m_pSsd->DeviceWriteReg(kSpiControlRegister, sizeof(step), &step)) return 0;
  }
  return 1;
}

// This sets only the access bit again; the host mode set by SpiDownloadPrepare stays in the mode
// field.
BOOL MPTestOperation::SpiDownloadFinish() {
  DWORD value = 0;
  if (!m_pSsd->DeviceReadReg(kSpiControlRegister, sizeof(value), &value)) return 0;
  const DWORD released = value | kSpiAccessBit;
  return m_pSsd->DeviceWriteReg(kSpiControlRegister, sizeof(released), &released) ? 1 : 0;
}
