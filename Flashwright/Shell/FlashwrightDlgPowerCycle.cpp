// CFlashwrightDlg: the state kept in the registry across a power cycle, the
// package path the scheduled task starts, and the task itself.
#include "AutorunCommand.h"
#include "DebugPrint.h"
#include "DeviceState.h"
#include "FlashwrightDlg.h"
#include "KeptWork.h"
#include "Messages.h"
#include "SetAsideWork.h"
#include "TestThread.h"
#include "UiTextIds.h"

namespace {

constexpr DWORD kModulePathChars = 500;

CString OwnProgramPath() {
  wchar_t path[kModulePathChars] = {};
  (void)GetModuleFileNameW(nullptr, path, kModulePathChars);
  return CString(path);
}

}  // namespace

void CFlashwrightDlg::ReadDeviceState() {
  const KeptRecord record = ReadKeptRecord();
  // The first start finds no state: the key and a state of 0 are made.
  if (!record.stateKept) WriteKeptDeviceState(DEVICE_STATE_IDLE);
  m_nDeviceState = record.state;
  m_bPendingWork = record.Pending() ? 1 : 0;
}

int CFlashwrightDlg::SavePackagePath() {
  const wchar_t* where = L"CFlashwrightDlg::SavePackagePath";
  CString stored = ReadKeptRecord().Value(L"PackagePath");
  if (stored.IsEmpty()) {
    // The default names "Flashwright.exe" in the parent of the program's folder.
    CString parent = m_strToolDir;
    parent.Trim(L'\\');
    parent = parent.Left(parent.ReverseFind(L'\\') + 1);
    stored = parent + L"Flashwright.exe";
    WriteKeptValues({{L"PackagePath", stored}});
  }
  m_strPackagePath = stored;
  DebugPrint(L"%s -> PackagePath : %s\n", where, m_strPackagePath.GetString());
  DebugPrint(L"%s -> ToolPath : %s\n", where, m_strToolDir.GetString());
  return 1;
}

int CFlashwrightDlg::ClearRegeditInfo() {
  // The OTP padding flag goes with the values: it must not reach the next
  // job's OTP.
  ForgetKeptWork(true);
  DebugPrint(L"%s -> Clear regedit info done!\n", L"CFlashwrightDlg::ClearRegeditInfo");
  return 1;
}

void CFlashwrightDlg::SettleEndedWork() {
  // The task goes before the state: a stop between the two leaves work
  // pending that the next start finishes, never a task that starts the
  // program at the next logon with nothing pending.
  (void)UnRegisterAutoRun();
  // Every set-aside copy of the ended work goes before the work itself: a
  // stop between leaves the work pending, never a copy that comes back
  // once the work has ended.
  const KeptRecord ended = ReadKeptRecord();
  if (ended.Pending()) ForgetSetAsideCopies(ended);
  (void)ClearRegeditInfo();
  // Nothing is pending any more: a later request of this run starts afresh.
  m_nDeviceState = DEVICE_STATE_IDLE;
  m_bPendingWork = 0;
}

std::optional<SetAsideWork> CFlashwrightDlg::SetAsideWorkAndItsTask(const DriveMark* by,
                                                                    const wchar_t* where) {
  std::optional<SetAsideWork> setAside;
  const auto move = [&] {
    // The task goes first, as at the end of any work: set aside, the work
    // no longer starts the program at logon.
    (void)UnRegisterAutoRun();
    setAside = MoveKeptWorkAside(by != nullptr ? *by : DriveMark{}, where);
    if (setAside) {
      NoteKeptWork(DEVICE_STATE_IDLE, false);
    } else {
      (void)RegisterAutoRun();
    }
  };
  if (!MoveUnlessARequestHolds(by, move)) {
    DebugPrint(L"%s -> a request holds the kept work: nothing set aside\n", where);
  }
  return setAside;
}

bool CFlashwrightDlg::BringBackWorkAndItsTask(const SetAsideWork& work, const DriveMark* by,
                                              const wchar_t* where) {
  bool back = false;
  const auto move = [&] {
    back = MoveSetAsideWorkBack(work, where);
    if (!back) return;
    // Pending work again, with the task that starts the program at logon.
    (void)RegisterAutoRun();
    NoteKeptWork(work.record.state, false);
  };
  if (!MoveUnlessARequestHolds(by, move)) {
    DebugPrint(L"%s -> a request holds the kept work: nothing brought back\n", where);
  }
  return back;
}

bool CFlashwrightDlg::MoveUnlessARequestHolds(const DriveMark* by,
                                              const std::function<void()>& move) {
  // A request's own move (`by` its drive) runs within its hold. The
  // window's own is checked against the hold and made in one step: no
  // request begins halfway through it and claims a half-moved record.
  if (by != nullptr || m_pTestThread == nullptr) {
    move();
    return true;
  }
  return m_pTestThread->m_keptWorkHold.UnlessHeld(move);
}

void CFlashwrightDlg::NoteKeptWork(DWORD state, bool takenUp) {
  // Before the window runs (its thread unknown) nothing reads the state on
  // another thread.
  if (m_uiThreadId != 0 && ::GetCurrentThreadId() != m_uiThreadId) {
    PostMessage(WM_KEPT_WORK_MOVED, state, takenUp ? 1 : 0);
    return;
  }
  m_nDeviceState = state;
  if (takenUp || state == DEVICE_STATE_IDLE) m_bPendingWork = 0;
}

LRESULT CFlashwrightDlg::OnKeptWorkMoved(WPARAM wParam, LPARAM lParam) {
  NoteKeptWork(static_cast<DWORD>(wParam), lParam != 0);
  return 0;
}

int CFlashwrightDlg::RegisterAutoRun() {
  const wchar_t* where = L"CFlashwrightDlg::RegisterAutoRun";
  if (ExecCmdLine(SchtasksQueryCommand(kAutorunTaskName))) {
    if (!ExecCmdLine(SchtasksDeleteCommand(kAutorunTaskName))) {
      DebugPrint(L"%s -> Fail to delete mp_autorun task, error %d\n", where, 0);
      return 0;
    }
  }
  // The task starts what the registry names only when it is a program file
  // that stands by itself on the command line.
  const CString program = SafeAutorunProgram(m_strPackagePath, OwnProgramPath());
  const CString create = SchtasksCreateCommand(kAutorunTaskName, program);
  if (create.IsEmpty() || !ExecCmdLine(create)) {
    DebugPrint(L"%s -> Fail to set mp_autorun task, error %d\n", where, 0);
    return 0;
  }
  return 1;
}

int CFlashwrightDlg::UnRegisterAutoRun() {
  if (!ExecCmdLine(SchtasksQueryCommand(kAutorunTaskName))) return 1;
  if (ExecCmdLine(SchtasksDeleteCommand(kAutorunTaskName))) return 1;
  DebugPrint(L"%s -> Fail to delete mp_autorun task, error %d\n",
             L"CFlashwrightDlg::UnRegisterAutoRun", 0);
  return 0;
}

void CFlashwrightDlg::OnResumeFromSleep() {
  m_bPendingWork = 1;
  m_nDeviceState = ReadKeptRecord().state;
  (void)UnRegisterAutoRun();
  if (m_nDeviceState != DEVICE_STATE_IDLE) {
    OnUpdateClicked();
    return;
  }
  MessageBox(GetUiText(kUiTextAllDone).GetString());
  OnClose();
}

// Hibernation is never enabled for the run: a flow that needs the power cut
// must not end in a sleep that keeps the drive powered.
void CFlashwrightDlg::ReadHibernateSetting() { m_bHibernateEnabled = 0; }
