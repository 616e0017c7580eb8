// The drive's configuration image into controller RAM: "config.bin" of the
// program's folder with the drive's own fields patched in.
#include <cstring>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "PaddedImage.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

// The model name is copied over this offset only when the branch below selects it; otherwise the
// image's own bytes stay.
constexpr DWORD kModelNameOffset = 0x10;
// The image must hold every field patched in: the last ends at 0xD00.
constexpr DWORD kPatchedImageBytes = 0xD00;
// The pause after each piece's write, before it is read back.
constexpr int kConfigPieceReadPauseMs = 10;

// One field of the image and the member it comes from.
struct PatchedField {
  DWORD offset;
  const void* source;
  size_t size;
};

}  // namespace

// The image is measured in the step's prepare, so a missing or too-short config.bin stops before
// the body, and the image is loaded only in the body. The getters' results are ignored: each
// patched member holds whatever its getter left there.
BOOL MPTestOperation::DownloadConfig() {
  PaddedImage image;
  const auto measure = [&](StepRun& run) {
    if (!image.Measure(*this, run.Title(), NandFlashConfig::ConfigImagePath()))
      return StepGo::StopAndEnd;
    // A shorter image has no place for the fields; nothing goes to the drive.
    if (image.Length() < kPatchedImageBytes) {
      DebugPrint(L"%s -> [DUT %d] config.bin of %u bytes, shorter than 0x%x\n",
                 L"MPTestOperation::DownloadConfig", m_nDut, image.Length(), kPatchedImageBytes);
      image.RefuseData(*this, run.Title());
      return StepGo::StopAndEnd;
    }
    return StepGo::On;
  };
  return RunStep(MP_STEP_LOAD_CONFIGURE_FILE,
                 {.prepare = measure, .end = StepFrame::End::AfterCloseEvenUnopened},
                 [&](StepRun& run) -> BOOL {
                   const CString& title = run.Title();
                   if (!image.Load(*this, title)) return 0;
                   (void)GetSerialNum();
                   (void)GetModelName();
                   (void)GetSmartInfo();
                   (void)GetFWFeatureSetting();
                   (void)GetSmartInfo1();
                   (void)GetNormalCapacityOP();
                   (void)GetRemapProPerBankSize();
                   BYTE* data = image.Data();
                   const int inherit = NandFlashConfig::ConfigIni.GetValueBool(
                       "TEST_PARAMETER", "MODEL_NAME_INHERIT", true);
                   // With inheritance on and valid LLF info, the image keeps the model name it
                   // already carries.
                   if (inherit == 0 || !m_pSsd->m_bLlfInfoValid) {
                     std::memcpy(data + kModelNameOffset, m_szModelName, sizeof(m_szModelName));
                   }
                   // Each field is copied from its member at its fixed offset; only the first
                   // kPatchedImageBytes of the image are checked, so every field must end within
                   // them.
                   const PatchedField fields[] = {
                       {0x40, m_szSerialNum, sizeof(m_szSerialNum)},
                       {0x68, m_worldWideName, sizeof(m_worldWideName)},
                       {0xCA2, &m_cfgSmartInfo, sizeof(m_cfgSmartInfo)},
                       {0xCA4, &m_cfgFwFeatureSetting, sizeof(m_cfgFwFeatureSetting)},
                       {0xCAC, &m_cfgSmartInfo1, sizeof(m_cfgSmartInfo1)},
                       {0xCF1, &m_cfgNormalCapacityOP, sizeof(m_cfgNormalCapacityOP)},
                       {0xCFE, &m_cfgRemapProPerBankSize, sizeof(m_cfgRemapProPerBankSize)},
                   };
                   for (const PatchedField& field : fields)
                     std::memcpy(data + field.offset, field.source, field.size);
                   // image.Padded() is the length sent, so the write covers whole 512-byte pieces.
                   if (!WriteVerifiedPieces(title, m_dwConfigAddress, data, image.Padded(),
                                            {.pauseAfterWriteMs = kConfigPieceReadPauseMs})) {
                     return 0;
                   }
                   SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                   return 1;
                 });
}
