// MPTestOperationQC1600Sata: the banka1 image in its two sections, and the
// LLF with the RAM loader, whose responses are read up to three times a
// poll.
#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "PaddedImage.h"
#include "Qc1600/MPTestOperationQC1600Sata.h"
#include "Qc1600/Qc1600Tables.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr int kBanka1Attempts = 2;
constexpr int kResponseTries = 3;
constexpr int kResponseRetryMs = 2000;

}  // namespace

MPTestOperation::BlockFault MPTestOperationQC1600Sata::WriteSection(DWORD address, const BYTE* data,
                                                                    DWORD length, DWORD* failedAt) {
  BYTE readBack[kImageUnitBytes];
  for (DWORD offset = 0; offset < length; offset += kImageUnitBytes) {
    const BlockFault fault =
        WriteBlockVerified(address + offset, data + offset, readBack, kImageUnitBytes);
    if (fault != BlockFault::None) {
      *failedAt = address + offset;
      return fault;
    }
  }
  return BlockFault::None;
}

BOOL MPTestOperationQC1600Sata::DownloadBanka1() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::DownloadBanka1";
  PaddedImage image;
  qc1600::Banka1Sections sections{};
  // An image that cannot be read leaves the step unended.
  const auto loadImage = [&](StepRun& run) {
    const CString& title = run.Title();
    const CString path = PackageFolder(*this) + L"banka1_llf.ram";
    DebugPrint(L"%s [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
    if (!image.Measure(*this, title, path)) return StepGo::Stop;
    DebugPrint(L"%s -> [DUT %d] FileLen: %u, DataSize: %u\n", where, m_nDut, image.Length(),
               image.Padded());
    if (!image.Load(*this, title)) return StepGo::Stop;
    sections = qc1600::SplitBanka1(image.Padded());
    DebugPrint(L"%s -> [DUT %d] SectionLen1: %u, SectionLen2: %u\n", where, m_nDut, sections.first,
               sections.second);
    // The load addresses come from the first section's trailer, when it has
    // one; without, the class's own stand.
    (void)ReadAddressFromBuf(image.Data(), static_cast<int>(sections.first), &m_dwBanka1Address,
                             &m_dwFcTableAddress, &m_dwConfigAddress, &m_dwBankImageAddress);
    return StepGo::On;
  };
  // One session per attempt.
  const auto writeAttempts = [&](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    for (int attempt = 1; attempt <= kBanka1Attempts; ++attempt) {
      DebugPrint(L"%s -> [DUT %d] Retry index: %d\n", where, m_nDut, attempt);
      if (!run.Open()) return 0;
      DWORD failedAt = 0;
      BlockFault fault = WriteSection(m_dwBanka1Address, image.Data(), sections.first, &failedAt);
      if (fault == BlockFault::None) {
        DebugPrint(L"%s -> [DUT %d] Download banka1 section2\n", where, m_nDut);
        fault = WriteSection(kBanka1SecondSectionAddress, image.Data() + sections.first,
                             sections.second, &failedAt);
      }
      if (fault == BlockFault::None) {
        DebugPrint(L"%s -> PASS\n", where);
        SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
        return 1;
      }
      // A transfer that failed gets a second attempt; data that came back
      // different does not.
      if (fault == BlockFault::Compare || attempt == kBanka1Attempts) {
        const int text = fault == BlockFault::Compare ? kTextCompareBlockFail
                         : fault == BlockFault::Write ? kTextWriteBlockFail
                                                      : kTextReadBlockFail;
        SetDeviceInfo(GetMessageText(text), title.GetString(), failedAt);
        return 0;
      }
      run.Close();
    }
    return 0;
  };
  return RunStep(MP_STEP_DOWNLOAD_BANKA1, {.prepare = loadImage, .opener = StepFrame::Opener::Body},
                 writeAttempts);
}

BOOL MPTestOperationQC1600Sata::DoLlf() {
  const wchar_t* where = L"MPTestOperationQC1600Sata::DoLlf";
  const CString title = StepTitle(MP_STEP_DO_LLF);
  const CString path = PackageFolder(*this) + m_strBankImageName;
  DebugPrint(L"%s [DUT %d] File path: %s\n", where, m_nDut, path.GetString());
  return FormatWithBankImage(
      title, path,
      {.beginsStep = true,
       .settleMs = m_nLlfAllWaitTime,
       .reads = {.tries = kResponseTries, .retryMs = kResponseRetryMs, .where = where},
       .errorText = LlfErrorText::CategorySortingShownPassed});
}
