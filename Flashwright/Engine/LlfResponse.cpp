// The LLF response: every LLF command is followed by reads of the
// controller's 512-byte response, whose first four bytes are the progress
// record (state, percent, 16-bit error code). Its classification, the
// polling of the steps and the report of a failed command.
#include "DebugPrint.h"
#include "FwProgressRecord.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "StepTextIds.h"

namespace {

constexpr DWORD kResponseBytes = 512;
// The QC1600 loader's sorting result (see LlfErrorText).
constexpr WORD kSortingCode = 0x0501;

}  // namespace

// A missing record counts as an error; a nonzero error code fails whatever the percent says, and
// only state 0 at 100 percent is done: (state 0, 100, code 0) is done, while (state 1, 100, code
// 0) or (0, 40, 0) is still running.
int MPTestOperation::CheckFwProgress(const BYTE* record, int /*length*/) {
  // A record that is not there cannot be judged: it counts as an error.
  if (record == nullptr) return kFwProgressError;
  const FwProgressRecord progress = RecordOf(record);
  DebugPrint(L"[FW_INFO] -> [DUT %d] Runing [%d / 100]\n", m_nDut, progress.percent);
  if (progress.errorCode != 0) {
    DebugPrint(L"[FW_INFO] -> [DUT %d] ErrorCode: 0x%04x\n", m_nDut, progress.errorCode);
    return kFwProgressError;
  }
  return progress.state == 0 && progress.percent == 100 ? kFwProgressDone : kFwProgressRunning;
}

// Each round sleeps before it reads, so the first read comes `pauseMs` after the call and the
// whole wait is about `rounds` × `pauseMs`. With `rounds` 0 or less, nothing is read and the
// result is Running, which ReportLlfPoll shows as a timeout.
MPTestOperation::LlfPoll MPTestOperation::PollLlfResponse(int rounds, int pauseMs, BYTE* response,
                                                          const LlfResponseReads& reads) {
  for (int round = 0; round < rounds; ++round) {
    Sleep(static_cast<DWORD>(pauseMs));
    // A read that fails after its own retries ends the polling at once; later rounds are not
    // tried.
    if (!ReadLlfResponse(response, reads)) return LlfPoll::ReadFail;
    switch (CheckFwProgress(response, kResponseBytes)) {
      case kFwProgressDone: return LlfPoll::Done;
      case kFwProgressError: return LlfPoll::Error;
      default: break;
    }
  }
  return LlfPoll::Running;
}

// Tries the read `reads.tries` times, pausing `retryMs` only between tries; with no tries it reads
// nothing and fails. The log lines appear only with `where`, and their count is the try's index
// from 0.
BOOL MPTestOperation::ReadLlfResponse(BYTE* response, const LlfResponseReads& reads) {
  for (int attempt = 0; attempt < reads.tries; ++attempt) {
    if (attempt > 0) Sleep(static_cast<DWORD>(reads.retryMs));
    if (reads.where != nullptr)
      DebugPrint(L"%s [DUT %d] Prepare to DeviceLlfResp\n", reads.where, m_nDut);
    if (m_pSsd->DeviceLlfResp(kResponseBytes, response)) {
      if (reads.where != nullptr)
        DebugPrint(L"%s [DUT %d] DeviceLlfResp Ok,count %d\n", reads.where, m_nDut, attempt);
      return 1;
    }
    if (reads.where != nullptr)
      DebugPrint(L"%s [DUT %d] DeviceLlfResp Fail,count %d\n", reads.where, m_nDut, attempt);
  }
  return 0;
}

void MPTestOperation::KeepLlfResponse(const BYTE* response, const wchar_t* caption) {
  (void)SaveLlfResp(response, kResponseBytes);
  (void)TraceDataBuffer(caption, response, kResponseBytes);
}

void MPTestOperation::ReportLlfErrorCode(const CString& title, const BYTE* response,
                                         LlfErrorText errorText) {
  // The code is taken before the sorting check, so it is logged even when the window shows a pass.
  const WORD code = RecordOf(response).errorCode;
  DebugPrint(L"[FW_INFO] -> [DUT %d] Get error code: 0x%04x\n", m_nDut, code);
  CString category;
  (void)ErrorCodeToText(code, category);
  // Only the sorting result, and only under CategorySortingShownPassed, shows a pass;
  // ReportLlfPoll still returns 0 after it.
  if (errorText == LlfErrorText::CategorySortingShownPassed && code == kSortingCode) {
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return;
  }
  SetDeviceInfo(GetMessageText(kTextFailWith), title.GetString(), category.GetString());
}

BOOL MPTestOperation::AwaitLlfCommand(const CString& title, int rounds, int pauseMs,
                                      const wchar_t* caption, LlfErrorText errorText,
                                      const LlfResponseReads& reads) {
  // Zeroed so that a poll ending before any read leaves no stale bytes behind.
  BYTE response[kResponseBytes] = {};
  const LlfPoll poll = PollLlfResponse(rounds, pauseMs, response, reads);
  return ReportLlfPoll(title, poll, response, caption, errorText);
}

BOOL MPTestOperation::ReportLlfPoll(const CString& title, LlfPoll poll, const BYTE* response,
                                    const wchar_t* caption, LlfErrorText errorText) {
  switch (poll) {
    case LlfPoll::Done: SetDeviceInfo(GetMessageText(kTextPass), title.GetString()); return 1;
    case LlfPoll::Running: SetDeviceInfo(GetMessageText(kTextTimeout), title.GetString()); return 0;
    case LlfPoll::ReadFail:
      SetDeviceInfo(GetMessageText(kTextLlfResponseFail), title.GetString());
      return 0;
    case LlfPoll::Error: break;
  }
  // The response is saved and traced only on an error, before its text is shown.
  KeepLlfResponse(response, caption);
  if (errorText == LlfErrorText::CodeBytes) {
    // Bytes 3 and 2 are the error code's two bytes, printed byte 3 first.
    SetDeviceInfo(GetMessageText(kTextFailCode), title.GetString(), response[3], response[2]);
  } else {
    ReportLlfErrorCode(title, response, errorText);
  }
  return 0;
}
