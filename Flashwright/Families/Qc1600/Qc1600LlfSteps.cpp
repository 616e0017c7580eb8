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

constexpr int kResponseTries = 3;
constexpr int kResponseRetryMs = 2000;

}  // namespace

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
    return WriteBanka1Attempts(
        run, {.where = where, .dutInRetryLine = true, .firstIndex = 1, .logsPass = true},
        [&](DWORD* failedAt) {
          BlockFault fault =
              WriteBlocksUntilFault(m_dwBanka1Address, image.Data(), sections.first, failedAt);
          if (fault == BlockFault::None) {
            DebugPrint(L"%s -> [DUT %d] Download banka1 section2\n", where, m_nDut);
            fault = WriteBlocksUntilFault(kBanka1SecondSectionAddress,
                                          image.Data() + sections.first, sections.second, failedAt);
          }
          return fault;
        });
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
