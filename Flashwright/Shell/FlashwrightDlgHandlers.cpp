// The dialog's handlers of the worker's and the engine's messages and of its
// buttons and device list.
#include <algorithm>

#include "DebugPrint.h"
#include "DeviceState.h"
#include "FlashwrightDlg.h"
#include "KeptWork.h"
#include "MPTestOperation.h"
#include "NandFlashConfig.h"
#include "OwnedText.h"
#include "Resource.h"
#include "SetAsideWork.h"
#include "TestThread.h"
#include "UiTextIds.h"

namespace {
constexpr int kStatusFontSize = 15;
// The smallest the status line's text gets: 8 pixels high on a 96-dpi
// display, still readable. A text that does not fit even so is cut.
constexpr int kSmallestStatusFontSize = 6;
constexpr DWORD kCloseWaitMs = 2000;
}  // namespace

void CFlashwrightDlg::ShowStatusText(COLORREF color, const CString& text) {
  m_staticStatus.ShowWindow(SW_SHOW);
  m_progress.ShowWindow(SW_HIDE);
  m_staticStatus.SetTextColor(color, FALSE);
  m_staticStatus.SetBold(TRUE, FALSE);
  // A text too long for the line at the usual size (a drive named by its
  // model and serial number or by its place, the pass text's long second
  // line) takes the largest size at which the whole of it stays inside.
  int size = kStatusFontSize;
  m_staticStatus.SetFont(m_strFontName.GetString(), size, FALSE);
  while (size > kSmallestStatusFontSize && !m_staticStatus.TextFits(text)) {
    m_staticStatus.SetFont(m_strFontName.GetString(), --size, FALSE);
  }
  m_staticStatus.SetWindowText(text.GetString());
}

void CFlashwrightDlg::ShowProgressBar() {
  m_staticStatus.ShowWindow(SW_HIDE);
  m_progress.ShowWindow(SW_SHOW);
}

void CFlashwrightDlg::SetUpdateButton(BOOL enabled) {
  m_btnUpdate.SetIcon(enabled ? m_hIconUpdate[m_bChineseUi] : m_hIconUpdateDisable[m_bChineseUi]);
  m_btnUpdate.EnableWindow(enabled);
}

LRESULT CFlashwrightDlg::OnUpdateQxDeviceList(WPARAM wParam, LPARAM lParam) {
  const ReceivedText names(lParam);
  // The name table has room for so many drives; the worker lists no more.
  const int count = std::clamp(static_cast<int>(wParam), 0, kDeviceNameEntries);
  m_btnStatus.SetIcon(m_hIconReady);
  m_comboDevice.ResetContent();
  for (int i = m_comboDevice.GetCount() - 1; i >= 0; --i) m_comboDevice.DeleteString(i);
  m_comboDevice.Invalidate();
  m_comboDevice.UpdateWindow();
  if (count == 0) {
    const bool waits = m_nDeviceState == DEVICE_STATE_CHECK_AFTER_REBOOT ||
                       (m_bPendingWork && PendingState() != DEVICE_STATE_IDLE);
    if (waits && AwaitKeptWorkDrive(GetUiText(kUiTextNoDevice))) return 0;
    SetUpdateButton(FALSE);
    ShowStatusText(m_clrFail, GetUiText(kUiTextNoDevice));
    m_staticStatus.Invalidate();
    m_staticStatus.UpdateWindow();
    return 0;
  }
  if (m_bMultiDevice && !VerifyDeviceConsistency(count)) {
    MessageBox(L"Do not support differ device update together!", L"Warning",
               MB_OKCANCEL | MB_ICONWARNING);
    return 0;
  }
  ShowProgressBar();
  for (int i = 0; i < count; ++i) {
    CString name = names.Entry(i, kDeviceNameChars);
    CString trimmed = name;
    if (trimmed.Trim().IsEmpty()) {
      m_comboDevice.AddString(L"Quenrix Disk");
      DebugPrint(L"%s -> devId : Quenrix Disk , index : %d\n",
                 L"CFlashwrightDlg::OnUpdateQxDeviceList", i);
    } else {
      m_comboDevice.AddString(name.GetString());
      DebugPrint(L"%s -> devId : %s , index : %d\n", L"CFlashwrightDlg::OnUpdateQxDeviceList",
                 name.GetString(), i);
    }
  }
  // Pending work continues on the drive it was started on, selected so that
  // the person sees which; with nothing pending, work set aside for a listed
  // drive comes back and continues there. Without the drive in the list (the
  // work may have left it unable to start) no other drive stands in for it:
  // a check after the restart counts the logon as one that finds no drive, a
  // flow waits.
  const std::vector<DriveMark> listed = SelectedDriveListing().marks;
  DWORD pending = PendingState();
  if (pending == DEVICE_STATE_IDLE) pending = BringBackListedWork(listed);
  const int entry = PendingWorkEntry(pending, listed);
  if (entry == kNoPendingEntry) {
    (void)AwaitKeptWorkDrive(PendingDriveAbsentText());
    return 0;
  }
  // A flow's drive listed again: the starts that found it absent count
  // afresh, and only starts that do not go on from here count against the
  // wait. (A check after the restart counts its absences with the logons
  // that did not see the new version.)
  if (m_bPendingWork && pending != DEVICE_STATE_IDLE &&
      pending != DEVICE_STATE_CHECK_AFTER_REBOOT) {
    RestartKeptAbsenceCount();
  }
  m_comboDevice.SetCurSel(entry);
  if (m_pTestThread != nullptr) {
    m_pTestThread->PostThreadMessage(WM_SELECT_DEVICE, static_cast<WPARAM>(entry),
                                     static_cast<LPARAM>(m_bLlfFolder));
  }
  return 0;
}

// The work the last run left starts once: a later selection of this run
// (a rescan after a driver switch) starts nothing again.
void CFlashwrightDlg::ContinuePendingWork() {
  if (m_nDeviceState == DEVICE_STATE_CHECK_AFTER_REBOOT) {
    // The check clears the flag once it ran on the updated drive; until
    // then every selection of this run may be that drive.
    CheckUpdateAfterReboot();
    return;
  }
  // The request sees the work as pending, so it keeps the scheduled task,
  // and carries it to the worker: a resumed flow asks no question, whatever
  // the person selects meanwhile. The work is taken up once.
  OnUpdateClicked();
  m_bPendingWork = 0;
}

CString CFlashwrightDlg::PendingDriveAbsentText() {
  CString text;
  text.Format(GetUiText(kUiTextPendingDriveAbsent).GetString(),
              ReadKeptRecord().Description(SelectedDriveListing().marks).GetString());
  return text;
}

bool CFlashwrightDlg::AwaitKeptWorkDrive(const CString& text) {
  if (m_nDeviceState == DEVICE_STATE_CHECK_AFTER_REBOOT) {
    // A drive that never comes back must not power the PC off at every
    // logon for ever: each logon of the pending check counts.
    if (m_bPendingWork && !CountRetry()) {
      FailUnconfirmedCheck();
      return false;
    }
    const auto post = [this] {
      PostMessage(WM_SET_DEVICE_STATE, DEVICE_STATE_CHECK_AFTER_REBOOT, 0);
    };
    if (m_pTestThread != nullptr) {
      m_pTestThread->m_keptWorkHold.PostState(false, post);
    } else {
      post();
    }
    return true;
  }
  if (m_bPendingWork && !CountRetry()) {
    (void)SetAsideWorkAndItsTask(nullptr, L"CFlashwrightDlg::AwaitKeptWorkDrive");
  }
  ShowPendingDriveAbsent(text);
  return true;
}

void CFlashwrightDlg::ShowPendingDriveAbsent(const CString& text) {
  m_bPendingWork = 0;
  SetUpdateButton(FALSE);
  m_btnStatus.SetIcon(m_hIconFail);
  ShowStatusText(m_clrFail, text);
  ShowMainWindow(SW_SHOW);
}

LRESULT CFlashwrightDlg::OnResumeNotStarted(WPARAM wParam, LPARAM) {
  NoteResumeNotStarted(L"CFlashwrightDlg::OnResumeNotStarted", wParam != 0);
  return 0;
}

void CFlashwrightDlg::NoteResumeNotStarted(const wchar_t* where, bool driveNeedsNothing) {
  // A resumed flow that could not go on on its drive (its package or
  // configuration could not be read, its driver not switched, the drive
  // holds the program) holds the PC no longer than an absent drive does:
  // each such start counts, and past REBOOT_RETRY its logon task goes, with
  // the request's text on the screen. The work stays kept for its drive,
  // whole: it ends with its flow, or by the person's choice of another
  // drive's flow, and the person's next start on the drive (the cause
  // mended) resumes it. Only a drive that itself reports what the flow
  // needs no more ends the work, past the same count.
  const KeptWaitCounted counted = CountKeptWait(kResumeFailTimesValue, m_nRebootRetry);
  if (counted.counted) {
    DebugPrint(L"%s -> the pending work did not go on: start %d of %d\n", where, counted.before + 1,
               m_nRebootRetry);
    return;
  }
  if (driveNeedsNothing) {
    SettleEndedWork();
    DebugPrint(
        L"%s -> the pending work did not go on past %d starts: its drive needs it no "
        L"more, it ended\n",
        where, m_nRebootRetry);
    return;
  }
  (void)UnRegisterAutoRun();
  DebugPrint(
      L"%s -> the pending work did not go on past %d starts: its logon task removed, the "
      L"work kept for its drive\n",
      where, m_nRebootRetry);
}

DWORD CFlashwrightDlg::BringBackListedWork(const std::vector<DriveMark>& listed) {
  if (ReadKeptRecord().Pending()) return DEVICE_STATE_IDLE;
  const auto found = FirstListedSetAsideWork(listed);
  if (!found ||
      !BringBackWorkAndItsTask(found->second, nullptr, L"CFlashwrightDlg::OnUpdateQxDeviceList")) {
    return DEVICE_STATE_IDLE;
  }
  m_bPendingWork = 1;
  return m_nDeviceState;
}

void CFlashwrightDlg::OnDeviceSelChange() {
  const int index = m_comboDevice.GetCurSel();
  if (index < 0 || m_pTestThread == nullptr) return;
  // The person's choice: a flow the last run left waits for their click.
  if (m_nDeviceState != DEVICE_STATE_CHECK_AFTER_REBOOT) m_bPendingWork = 0;
  // Work set aside for the chosen drive comes back as its pending work
  // before the selection reads what is kept for it; it waits for the click.
  // Never over another drive's pending work, nor while a request holds
  // what is kept.
  if (!ReadKeptRecord().Pending()) {
    if (const auto work = SetAsideWorkFor(SelectedDriveListing().marks, index)) {
      (void)BringBackWorkAndItsTask(*work, nullptr, L"CFlashwrightDlg::OnDeviceSelChange");
    }
  }
  m_pTestThread->PostThreadMessage(WM_SELECT_DEVICE, static_cast<WPARAM>(index),
                                   static_cast<LPARAM>(m_bLlfFolder));
}

void CFlashwrightDlg::OnRescanClicked() { RequestScan(); }

void CFlashwrightDlg::OnUpdateClicked() {
  const int index = m_comboDevice.GetCurSel();
  if (index < 0 || m_pTestThread == nullptr) return;
  // A request while nothing is pending starts afresh: a task left from an
  // earlier run must not start the program again. Work the registry still
  // keeps (another drive's, waiting for it) keeps its task until a flow
  // takes its place.
  if (!m_bPendingWork && !ReadKeptRecord().Pending()) (void)UnRegisterAutoRun();
  m_updateFailure = {};
  if (m_bLlfFolder) {
    m_pTestThread->NoteLlfRequest(m_bPendingWork != 0);
    m_pTestThread->PostThreadMessage(WM_LLF_UPDATE, static_cast<WPARAM>(index),
                                     static_cast<LPARAM>(m_nDeviceState));
  } else {
    m_pTestThread->PostThreadMessage(WM_UPDATE_FW, static_cast<WPARAM>(index), 0);
  }
}

LRESULT CFlashwrightDlg::OnDeviceSelected(WPARAM wParam, LPARAM lParam) {
  const ReceivedText received(lParam);
  const CString text = received.Text();
  if (wParam != 0) {
    ShowProgressBar();
    SetUpdateButton(TRUE);
    if (m_bPendingWork) {
      ContinuePendingWork();
    } else if (m_bLazyMode && !m_bLazyUpdateStarted) {
      m_bLazyUpdateStarted = 1;
      ::Sleep(1000);
      OnUpdateClicked();
    }
    return 0;
  }
  ShowStatusText(m_clrNormal, text);
  SetUpdateButton(FALSE);
  ShowMainWindow(SW_SHOW);
  if (!m_bPendingWork) return 0;
  // The check after the restart reads the drive, not the package: a package
  // that maps only older firmware to its folder refuses the drive it has just
  // updated, and without the check the state and the logon task would stay.
  if (m_nDeviceState == DEVICE_STATE_CHECK_AFTER_REBOOT) {
    ContinuePendingWork();
    return 0;
  }
  // The run's pending flow could not be resumed on its drive: the start
  // counts as one whose flow did not go on. A later selection of this run
  // is the person's.
  NoteResumeNotStarted(L"CFlashwrightDlg::OnDeviceSelected", false);
  m_bPendingWork = 0;
  return 0;
}

void CFlashwrightDlg::ShowResult(BOOL success, const CString& failureText, HICON failureIcon,
                                 COLORREF failureColor) {
  if (success) {
    m_btnStatus.SetIcon(m_hIconPass);
    ShowStatusText(m_clrPass, GetUiText(kUiTextPass));
    return;
  }
  m_btnStatus.SetIcon(failureIcon);
  ShowStatusText(failureColor, failureText);
  ShowMainWindow(SW_SHOW);
}

LRESULT CFlashwrightDlg::OnDeviceMessage(WPARAM wParam, LPARAM lParam) {
  const ReceivedText received(lParam);
  ShowResult(wParam != 0, received.Text(), m_hIconFail, m_clrFail);
  return 0;
}

LRESULT CFlashwrightDlg::OnUpdateFwResult(WPARAM wParam, LPARAM lParam) {
  const ReceivedText received(lParam);
  RestoreDriver();
  ShowUpdateResult(static_cast<int>(wParam), received, m_hIconFail, m_clrFail);
  return 0;
}

LRESULT CFlashwrightDlg::OnUpdateSpiResult(WPARAM wParam, LPARAM lParam) {
  const ReceivedText received(lParam);
  RestoreDriver();
  ShowUpdateResult(static_cast<int>(wParam), received, m_hIconWarning, m_clrNormal);
  return 0;
}

void CFlashwrightDlg::ShowUpdateResult(int dut, const ReceivedText& received, HICON failureIcon,
                                       COLORREF failureColor) {
  if (!received.IsNull()) {
    if (!m_updateFailure.reported) {
      m_updateFailure = {true, received.Text(), failureIcon, failureColor};
    }
    ShowResult(FALSE, received.Text(), failureIcon, failureColor);
    return;
  }
  // With MULTI_DEVICE the last drive's pass ends the request: a drive that
  // failed before keeps its old firmware, and its failure stays the result.
  if (m_updateFailure.reported) {
    DebugPrint(L"%s -> [DUT %d] pass, but a drive before failed: %s\n",
               L"CFlashwrightDlg::ShowUpdateResult", dut, m_updateFailure.text.GetString());
    ShowResult(FALSE, m_updateFailure.text, m_updateFailure.icon, m_updateFailure.color);
    return;
  }
  ShowResult(TRUE, CString(), failureIcon, failureColor);
}

LRESULT CFlashwrightDlg::OnUpdateProgress(WPARAM wParam, LPARAM) {
  ShowProgressBar();
  m_progress.SetPos(static_cast<int>(wParam));
  return 0;
}

LRESULT CFlashwrightDlg::OnMpFinished(WPARAM, LPARAM lParam) {
  m_progress.SetPos(0);
  SetUpdateButton(FALSE);
  // What the flow leaves for the next logon is settled before the text:
  // the pass text tells the person to power off. The drive goes back to
  // the driver it ran under before the flow first, while "DriverName"
  // still says which one: the settling empties it.
  if (lParam != 0) {
    RestoreDriver();
    SettleEndedWork();
    m_btnStatus.SetIcon(m_hIconPass);
    ShowStatusText(m_clrPass, GetUiText(kUiTextPass));
  } else {
    (void)UnRegisterAutoRun();
    m_btnStatus.SetIcon(m_hIconFail);
    ShowStatusText(m_clrFail, GetUiText(kUiTextDeviceFail));
  }
  return 0;
}

void CFlashwrightDlg::OnClose() {
  if (m_pTestThread != nullptr) m_pTestThread->PostThreadMessage(WM_EXIT_THREAD, 0, 0);
  // The next run goes on with the serial-number range where this one
  // stopped; a configuration the range was not read from stays as it is.
  (void)MPTestOperation::SaveSerialNumToFile(NandFlashConfig::ConfigIni.Path());
}

void CFlashwrightDlg::OnBnClickedCancel() {
  (void)UnRegisterAutoRun();
  OnClose();
}

LRESULT CFlashwrightDlg::OnAutoCloseTool(WPARAM, LPARAM) {
  DebugPrint(L"%s -> Enter......\n", L"CFlashwrightDlg::OnAutoCloseTool");
  OnClose();
  DebugPrint(L"%s -> Exit......\n", L"CFlashwrightDlg::OnAutoCloseTool");
  return 0;
}

LRESULT CFlashwrightDlg::OnCloseMainWnd(WPARAM, LPARAM) {
  constexpr const wchar_t* kWhere = L"CFlashwrightDlg::OnCloseMainWnd";
  if (m_pTestThread != nullptr) {
    const DWORD waited = ::WaitForSingleObject(m_pTestThread->m_hThread, kCloseWaitMs);
    if (waited == WAIT_OBJECT_0) {
      m_pTestThread->m_bAutoDelete = TRUE;
      m_pTestThread->Delete();
      m_pTestThread = nullptr;
      DebugPrint(L"%s -> Finish test thread success\n", kWhere);
    } else if (waited == WAIT_TIMEOUT) {
      DebugPrint(L"%s -> Finish test thread timeout\n", kWhere);
    } else {
      DebugPrint(L"%s -> Finish test thread fail\n", kWhere);
    }
  }
  DestroyWindow();
  return 0;
}
