// The QC1200 line's LLF steps: its banka1 loader (a second attempt after a
// failed transfer), its configuration image (serial number and model name
// only), its LLF init (a refused init command is only logged: the loader
// answers through its response anyway) and its LLF, which ends with the done
// word cleared in the NOR.
#include <cstring>

#include "DebugPrint.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "PaddedImage.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kModelNameOffset = 16;
constexpr DWORD kSerialNumOffset = 64;
constexpr DWORD kPatchedConfigBytes = kSerialNumOffset + 24;
constexpr int kConfigReadPauseMs = 10;
// The done word the LLF leaves set in the NOR, as SPI code and ROM map it.
constexpr DWORD kDoneWordEa = 0xA003FF40;
constexpr DWORD kDoneWordRom = 0xBFC7FF40;

// The LLF step's frame: the bank image's load and format open the drive
// themselves; the done word takes a session of its own.
StepFrame DoLlfFrame() {
  return {.opener = StepFrame::Opener::Body, .end = StepFrame::End::AfterCloseEvenUnopened};
}

}  // namespace

BOOL MPTestOperationQC1200Nvme::DownloadBanka1() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::DownloadBanka1";
  const auto download = [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    const CString path = PackageFolder(*this) + L"banka1_llf.ram";
    DebugPrint(L"%s -> [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
    PaddedImage image;
    if (!image.Measure(*this, title, path) || !image.Load(*this, title)) return 0;
    DebugPrint(L"%s -> FileLen: %u, DataSize: %u\n", where, image.Length(), image.Padded());
    (void)ReadAddressFromBuf(image.Data(), static_cast<int>(image.Length()), &m_dwBanka1Address,
                             &m_dwFcTableAddress, &m_dwConfigAddress, &m_dwBankImageAddress);
    return WriteBanka1Attempts(
        run, {.where = where, .dutInRetryLine = false, .firstIndex = 0, .logsPass = true},
        [&](DWORD* failedAt) {
          return WriteBlocksUntilFault(m_dwBanka1Address, image.Data(), image.Padded(), failedAt);
        });
  };
  // One session per attempt, each opened by the attempt.
  return RunStep(MP_STEP_DOWNLOAD_BANKA1,
                 {.opener = StepFrame::Opener::Body, .end = StepFrame::End::AfterCloseEvenUnopened},
                 download);
}

BOOL MPTestOperationQC1200Nvme::DownloadConfig() {
  return SendConfigImage(nullptr, 0, kPatchedConfigBytes);
}

BOOL MPTestOperationQC1200Nvme::SendConfigImage(const BlockPatch* extra, int extraCount,
                                                DWORD minimumBytes) {
  PaddedImage image;
  const auto measure = [&](StepRun& run) {
    return image.Measure(*this, run.Title(), NandFlashConfig::ConfigImagePath())
               ? StepGo::On
               : StepGo::StopAndEnd;
  };
  const auto send = [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    if (!image.Load(*this, title)) return 0;
    // An image without room for the fields goes nowhere.
    if (image.Padded() < minimumBytes) {
      image.RefuseData(*this, title);
      return 0;
    }
    (void)GetSerialNum();
    (void)GetModelName();
    std::memcpy(image.Data() + kSerialNumOffset, m_szSerialNum, sizeof(m_szSerialNum));
    std::memcpy(image.Data() + kModelNameOffset, m_szModelName, sizeof(m_szModelName));
    for (int i = 0; i < extraCount; ++i) {
      std::memcpy(image.Data() + extra[i].offset, extra[i].bytes, extra[i].length);
    }
    if (!WriteVerifiedPieces(title, m_dwConfigAddress, image.Data(), image.Padded(),
                             {.pauseAfterWriteMs = kConfigReadPauseMs})) {
      return 0;
    }
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  };
  return RunStep(MP_STEP_LOAD_CONFIGURE_FILE,
                 {.prepare = measure, .end = StepFrame::End::AfterCloseEvenUnopened}, send);
}

BOOL MPTestOperationQC1200Nvme::LlfInit(int waitMs, int timeoutMs) {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::LlfInit";
  DebugPrint(L"%s -> [DUT %d] WaitTime: %d, timeout: %d\n", where, m_nDut, waitMs, timeoutMs);
  return RunStep(MP_STEP_LLF_INIT, {}, [&](StepRun& run) {
    if (!m_pSsd->DeviceLlfInit(kLlfInitAll, kLlfInitAll)) {
      DebugPrint(L"%s -> [DUT %d] Llf init fail\n", where, m_nDut);
    }
    Sleep(static_cast<DWORD>(waitMs > 0 ? waitMs : 0));
    return AwaitLlfCommand(run.Title(), timeoutMs / m_nLlfPollInterval, m_nLlfPollInterval,
                           L"LLF init get error, resp data:", LlfErrorText::Category);
  });
}

BOOL MPTestOperationQC1200Nvme::DoLlf() {
  return RunStep(MP_STEP_DO_LLF, DoLlfFrame(), [this](StepRun& run) -> BOOL {
    return LoadBankImageAndFormat(run.Title(), false) && ClearLlfDoneWord(run) ? 1 : 0;
  });
}

BOOL MPTestOperationQC1200Nvme::DoLlfAfterItRan() {
  return RunStep(MP_STEP_DO_LLF, DoLlfFrame(),
                 [this](StepRun& run) -> BOOL { return ClearLlfDoneWord(run); });
}

BOOL MPTestOperationQC1200Nvme::ClearLlfDoneWord(StepRun& run) {
  // The done word tells the SPI code that the LLF ended: only a cleared
  // word read back passes.
  if (!run.Open()) return 0;
  const CString& title = run.Title();
  if (!SetRegisterVerified(title, m_bEaMode ? kDoneWordEa : kDoneWordRom, 0)) return 0;
  SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
  return 1;
}
