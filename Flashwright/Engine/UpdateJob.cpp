// The firmware update job: the drive's mode, the image, the optional SMART
// clean and erase, then the download in pieces and the activation.
#include <ctime>
#include <cwchar>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "Messages.h"
#include "OperationOwner.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"
#include "UpdateStep.h"

namespace {

// Each download call carries at most 64 KiB; a 0x25000-byte image goes as 0x10000 bytes at 0,
// 0x10000 at 0x10000 and 0x5000 at 0x20000.
constexpr DWORD kPieceBytes = 0x10000;
constexpr double kEraseTimeoutSeconds = 59.0;

}  // namespace

// The checks run in order and the first failure skips the rest: the drive must report whole-system
// mode and the image must load; SMART clean and security erase run only when the owner exists and
// asks for them. A failure posts WM_UPDATE_FW_RESULT with its text and returns without beginning
// the update step.
BOOL MPTestOperation::UpdateFirmwareTask() {
  m_bSeparateSpiUpdate = 0;
  m_nStepCount = 1;
  std::wmemset(m_szMessage, 0, kMessageChars);
  const OperationOwner* dialog = Owner();
  const wchar_t* failure = nullptr;
  if (!IsDeviceWholeSystem(&m_bWholeSystem)) {
    failure = GetMessageText(kTextDeviceOperationFail);
  } else if (!m_bWholeSystem) {
    failure = GetMessageText(kTextLlfMode);
  } else if (!LoadFwBinaryForUpdate()) {
    failure = GetMessageText(kTextLoadFail);
  } else if (dialog != nullptr && dialog->m_bCleanSmart && !CleanSmart()) {
    failure = L"Clean Smart Fail!";
  } else if (dialog != nullptr && dialog->m_bSecurityErase && !SecurityErase()) {
    failure = L"Security Erase Fail!";
  }
  if (failure != nullptr) {
    std::wmemset(m_szMessage, 0, kMessageChars);
    // Copies at most kMessageChars - 1 characters, so the last character, cleared just before,
    // stays the terminator.
    std::wcsncpy(m_szMessage, failure, kMessageChars - 1);
    PostResult(WM_UPDATE_FW_RESULT, 1);
    return 0;
  }
  return UpdateFirmware();
}

void MPTestOperation::ReportDeviceOperationFail() {
  SetDeviceInfo(L"%s", GetMessageText(kTextDeviceOperationFail));
}

BOOL MPTestOperation::UpdateFirmware() {
  const wchar_t* where = L"MPTestOperation::UpdateFirmware";
  BOOL result = 0;
  // Clears the message, begins the step and opens the drive; when the open fails, nothing is sent,
  // but the step is still ended and the failure posted below.
  UpdateStep step(*this, [this] { return m_pSsd->DeviceOpen() != 0; });
  if (step.Opened()) {
    result = 1;
    DWORD offset = 0;
    // An m_nFwSize of 0 sends no piece but still reaches the end call or the activation.
    while (offset < m_nFwSize) {
      const DWORD length = m_nFwSize - offset < kPieceBytes ? m_nFwSize - offset : kPieceBytes;
      if (!m_pSsd->DeviceFwDownload(offset, length, m_fwBuffer + offset)) {
        ReportDeviceOperationFail();
        result = 0;
        break;
      }
      offset += length;
      DebugPrint(L"%s -> [DUT %d] dwSize: %d, pBuffer + dwSize: %p......\n", where, m_nDut, offset,
                 static_cast<const void*>(m_fwBuffer + offset));
    }
    if (result) {
      // Interface 1 ends the download with a zero-length call at the image's length, and interface
      // 0 activates instead; any other value takes neither and keeps the pieces' result.
      if (m_pSsd->m_nInterface == 1) {
        result = m_pSsd->DeviceFwDownload(offset, 0, nullptr);
        DebugPrint(L"%s -> [DUT %d] dwSize: %d, bResult: %d......\n", where, m_nDut, offset,
                   result);
      } else if (m_pSsd->m_nInterface == 0) {
        DebugPrint(L"%s -> [DUT %d] Active fw......\n", where, m_nDut);
        result = m_pSsd->DeviceFwActivate(1, 2);
      }
      if (!result) SetDeviceInfo(L"%s", GetMessageText(kTextActivateFail));
    }
    (void)m_pSsd->DeviceClose();
  }
  step.End();
  // Posts the result text only on failure.
  PostResult(WM_UPDATE_FW_RESULT, result ? 0 : 1);
  return result;
}

// Differs from UpdateFirmware in always ending with the zero-length call at m_nFwSize, whatever
// the interface, in logging each piece before it is sent, and in logging a refused piece's offset
// when logRefusedPiece is set.
BOOL MPTestOperation::UpdateWithEndCall(const wchar_t* where, bool logRefusedPiece) {
  BOOL result = 0;
  UpdateStep step(*this, [this] { return m_pSsd->DeviceOpen() != 0; });
  if (step.Opened()) {
    result = 1;
    DWORD sent = 0;
    while (sent < m_nFwSize) {
      const DWORD length = m_nFwSize - sent < kPieceBytes ? m_nFwSize - sent : kPieceBytes;
      DebugPrint(L"%s -> [DUT %d] dataToTx: %d, dataAlreadyTx: %d, pBuffer + dataAlreadyTx: %p\n",
                 where, m_nDut, length, sent, static_cast<const void*>(m_fwBuffer + sent));
      if (!m_pSsd->DeviceFwDownload(sent, length, m_fwBuffer + sent)) {
        if (logRefusedPiece) {
          DebugPrint(L"%s -> [DUT %d] DeviceFwDownload Fail! dataAlreadyTx: %d\n", where, m_nDut,
                     sent);
        }
        ReportDeviceOperationFail();
        result = 0;
        break;
      }
      sent += length;
    }
    if (result) {
      result = m_pSsd->DeviceFwDownload(m_nFwSize, 0, nullptr) ? 1 : 0;
      DebugPrint(L"%s -> [DUT %d] dataAlreadyTx: %d, bResult: %d....\n", where, m_nDut, sent,
                 result);
      if (!result) SetDeviceInfo(L"%s", GetMessageText(kTextActivateFail));
    }
    (void)m_pSsd->DeviceClose();
  }
  step.End();
  PostResult(WM_UPDATE_FW_RESULT, result ? 0 : 1);
  return result;
}

BOOL MPTestOperation::CleanSmart() {
  DebugPrint(L"%s -> [DUT %d] \n", L"MPTestOperation::CleanSmart", m_nDut);
  // Runs as a framed step with default options; the pass or fail text is formatted with the step's
  // title.
  return RunStep(MP_STEP_CLEAN_SMART, {}, [&](StepRun& run) -> BOOL {
    const BOOL result = m_pSsd->DeviceCleanSmart() ? 1 : 0;
    SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
    return result;
  });
}

BOOL MPTestOperation::SecurityErase() {
  const wchar_t* where = L"MPTestOperation::SecurityErase";
  DebugPrint(L"%s -> [DUT %d] \n", where, m_nDut);
  return RunStep(MP_STEP_SECURITY_ERASE, {}, [&](StepRun& run) -> BOOL {
    const clock_t start = clock();
    // CString::Find is case-sensitive, so only a driver name containing "stornvme" in lower case
    // takes the security erase command; every other driver gets a format.
    const bool inbox = m_pSsd->m_strDriverName.Find(L"stornvme") >= 0;
    BOOL result = inbox ? m_pSsd->DeviceSecurityErase() : m_pSsd->DeviceFormat();
    // Elapsed ticks over 1000; with the Windows C runtime's 1000 ticks per second, a 61000-tick
    // erase gives 61.0 seconds, past kEraseTimeoutSeconds.
    const double seconds = static_cast<double>(clock() - start) / 1000.0;
    // Through the inbox driver, or a driver that is no NVMe driver at all,
    // an erase that outlasts the request's time-out may still be running on
    // the drive: it counts as passed when the drive answers again. Another
    // NVMe driver's failure stands.
    if (seconds > kEraseTimeoutSeconds && (inbox || m_pSsd->m_strDriverName.Find(L"nvme") < 0)) {
      DebugPrint(L"%s -> [DUT %d] Security Erase exec time %f....\n", where, m_nDut, seconds);
      UINT64 capacity = 0;
      // A passed erase is not rechecked; a failed one passes when the capacity read succeeds, and
      // the capacity itself is not used.
      if (!result) result = m_pSsd->DeviceCapacity(&capacity) ? 1 : 0;
    }
    SetDeviceInfo(GetMessageText(result ? kTextPass : kTextFail), run.Title().GetString());
    return result;
  });
}
