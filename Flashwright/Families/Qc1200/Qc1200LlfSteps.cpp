// The QC1200 line's LLF steps: its banka1 loader (a second attempt after a
// failed transfer), its configuration image (serial number and model name
// only), its LLF init (a refused init command is only logged: the loader
// answers through its response anyway) and its LLF, which ends with the done
// word cleared in the NOR.
#include <cstring>

#include "DriveSession.h"
#include "General.h"
#include "MessageText.h"
#include "PaddedImage.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "define.h"

namespace {

constexpr int kBanka1Attempts = 2;
constexpr DWORD kModelNameOffset = 16;
constexpr DWORD kSerialNumOffset = 64;
constexpr DWORD kPatchedConfigBytes = kSerialNumOffset + 24;
constexpr int kConfigReadPauseMs = 10;
// The done word the LLF leaves set in the NOR, as SPI code and ROM map it.
constexpr DWORD kDoneWordEa = 0xA003FF40;
constexpr DWORD kDoneWordRom = 0xBFC7FF40;

}  // namespace

BOOL MPTestOperationQC1200Nvme::DownloadBanka1() {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::DownloadBanka1";
  const CString title = StepTitle(MP_STEP_DOWNLOAD_BANKA1);
  StepBegin(title);
  const BOOL result = [&]() -> BOOL {
    const CString path = PackageFolder(*this) + L"banka1_llf.ram";
    DebugPrint(L"%s -> [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
    PaddedImage image;
    if (!image.Measure(*this, title, path) || !image.Load(*this, title)) return 0;
    DebugPrint(L"%s -> FileLen: %u, DataSize: %u\n", where, image.Length(), image.Padded());
    (void)ReadAddressFromBuf(image.Data(), static_cast<int>(image.Length()), &m_dwBanka1Address,
                             &m_dwFcTableAddress, &m_dwConfigAddress, &m_dwBankImageAddress);
    BYTE readBack[kImageUnitBytes];
    for (int attempt = 0; attempt < kBanka1Attempts; ++attempt) {
      DebugPrint(L"%s -> Retry index: %d\n", where, attempt);
      const DriveSession session(m_pSsd);
      if (!session.IsOpen()) {
        SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
        return 0;
      }
      BlockFault fault = BlockFault::None;
      DWORD at = m_dwBanka1Address;
      for (DWORD offset = 0; offset < image.Padded() && fault == BlockFault::None;
           offset += kImageUnitBytes) {
        at = m_dwBanka1Address + offset;
        fault = WriteBlockVerified(at, image.Data() + offset, readBack, kImageUnitBytes);
      }
      if (fault == BlockFault::None) {
        DebugPrint(L"%s -> PASS\n", where);
        SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
        return 1;
      }
      // A mismatch is the image's or the memory's: a second try won't mend it.
      const bool last = fault == BlockFault::Compare || attempt + 1 == kBanka1Attempts;
      if (last) {
        const int text = fault == BlockFault::Write  ? kTextWriteBlockFail
                         : fault == BlockFault::Read ? kTextReadBlockFail
                                                     : kTextCompareBlockFail;
        SetDeviceInfo(GetMessageText(text), title.GetString(), at);
        return 0;
      }
    }
    return 0;
  }();
  StepEnd();
  return result;
}

BOOL MPTestOperationQC1200Nvme::DownloadConfig() {
  return SendConfigImage(nullptr, 0, kPatchedConfigBytes);
}

BOOL MPTestOperationQC1200Nvme::SendConfigImage(const BlockPatch* extra, int extraCount,
                                                DWORD minimumBytes) {
  const CString title = StepTitle(MP_STEP_LOAD_CONFIGURE_FILE);
  StepBegin(title);
  const BOOL result = [&]() -> BOOL {
    CString folder;
    CGeneral::GetExeDir(folder);
    CString path;
    path.Format(L"%sconfig.bin", folder.GetString());
    PaddedImage image;
    if (!image.Measure(*this, title, path)) return 0;
    const DriveSession session(m_pSsd);
    if (!session.IsOpen()) {
      SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
      return 0;
    }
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
  }();
  StepEnd();
  return result;
}

BOOL MPTestOperationQC1200Nvme::LlfInit(int waitMs, int timeoutMs) {
  const wchar_t* where = L"MPTestOperationQC1200Nvme::LlfInit";
  DebugPrint(L"%s -> [DUT %d] WaitTime: %d, timeout: %d\n", where, m_nDut, waitMs, timeoutMs);
  const CString title = StepTitle(MP_STEP_LLF_INIT);
  StepBegin(title);
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
    return 0;
  }
  if (!m_pSsd->DeviceLlfInit(kLlfInitAll, kLlfInitAll)) {
    DebugPrint(L"%s -> [DUT %d] Llf init fail\n", where, m_nDut);
  }
  Sleep(static_cast<DWORD>(waitMs > 0 ? waitMs : 0));
  const BOOL result = AwaitLlfCommand(title, timeoutMs / m_nLlfPollInterval, m_nLlfPollInterval,
                                      L"LLF init get error, resp data:", LlfErrorText::Category);
  StepEnd();
  return result;
}

BOOL MPTestOperationQC1200Nvme::DoLlf() {
  const CString title = StepTitle(MP_STEP_DO_LLF);
  StepBegin(title);
  BOOL result = LoadBankImageAndFormat(title, false);
  if (result) {
    // The done word tells the SPI code that the LLF ended: only a cleared
    // word read back passes.
    const DriveSession session(m_pSsd);
    if (!session.IsOpen()) {
      SetDeviceInfo(GetMessageText(kTextOpenFail), title.GetString());
      result = 0;
    } else {
      result = SetRegisterVerified(title, m_bEaMode ? kDoneWordEa : kDoneWordRom, 0);
      if (result) SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    }
  }
  StepEnd();
  return result;
}
