// How every step reports: progress when it begins, the step end, the result
// text in m_szMessage, and hex dumps of device data in the debug log.
#include <cstdarg>
#include <cstring>

#include "DebugPrint.h"
#include "EngineLocks.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "Messages.h"

CString MPTestOperation::StepTitle(int step) const {
  CString title;
  // The step's text is used as a format that receives m_nStep as its one argument.
  title.Format(GetMessageText(step), m_nStep);
  return title;
}

void MPTestOperation::StepBegin(const CString&) {
  if (!m_bPostProgress) return;
  // This keeps the divisor above the step number so the percent stays below 100: with m_nStep 7
  // and m_nStepCount 5, the count becomes 8 and the progress is 7 * 100 / 8 = 87.
  if (m_nStepCount < m_nStep) m_nStepCount = m_nStep + 1;
  UpdateProgress(m_nStep * 100 / m_nStepCount);
  // The flag lets StepEnd post WM_STEP_END once for each begun step.
  m_bStepOpen = 1;
}

void MPTestOperation::StepEnd() {
  // Nothing is posted when progress posting is off or no step is open, so a second StepEnd after
  // one that posted is a no-op.
  if (!m_bPostProgress || !m_bStepOpen) return;
  if (m_pOwnerWnd != nullptr) {
    (void)m_pOwnerWnd->PostMessage(WM_STEP_END, static_cast<WPARAM>(m_nDut), 0);
  }
  // The flag is cleared even when there is no owner window to post to.
  m_bStepOpen = 0;
}

void MPTestOperation::UpdateProgress(int percent) {
  if (m_pOwnerWnd == nullptr) return;
  (void)m_pOwnerWnd->PostMessage(WM_UPDATE_PROGRESS, static_cast<WPARAM>(percent), 0);
}

void MPTestOperation::SetDeviceInfo(const wchar_t* format, ...) {
  // Zeroing the whole buffer first leaves a terminator after the copied characters.
  std::memset(m_szMessage, 0, sizeof(m_szMessage));
  CString text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  // The text is cut to kMessageChars - 1 characters, so the last element stays zero.
  const int chars = text.GetLength() < kMessageChars - 1 ? text.GetLength() : kMessageChars - 1;
  std::wmemcpy(m_szMessage, text.GetString(), static_cast<size_t>(chars));
  DebugPrint(L"%s -> [Dut %d] %s\n", L"MPTestOperation::SetDeviceInfo", m_nDut, m_szMessage);
}

BOOL MPTestOperation::TraceDataBuffer(CString title, const BYTE* data, int length) {
  if (data == nullptr || length <= 0) {
    DebugPrint(L"%s -> Data invalid\n", L"MPTestOperation::TraceDataBuffer");
    return 0;
  }
  EnterCriticalSection(&TraceDataLock);
  CString line;
  line.Format(L"[FW_INFO] ->  [DUT %d] %s\r\n", m_nDut, title.GetString());
  DebugPrint(L"%s", line.GetString());
  // Each row holds 16 bytes: with length 20, row 0 prints bytes 0 to 15 and row 1 prints bytes 16
  // to 19. The row number is printed in decimal, not as a byte offset.
  for (int row = 0; row * 16 < length; ++row) {
    line.Format(L"[FW_INFO] ->  [DUT %d] %04d\t", m_nDut, row);
    const int end = row * 16 + 16 < length ? row * 16 + 16 : length;
    for (int i = row * 16; i < end; ++i) line.AppendFormat(L" %02x", data[i]);
    line += L"\r\n";
    DebugPrint(L"%s", line.GetString());
  }
  LeaveCriticalSection(&TraceDataLock);
  return 1;
}
