// CFlashwrightDlg: the state kept in the registry across a power cycle, the
// package path the scheduled task starts, and the task itself.
#include "AutorunCommand.h"
#include "DebugPrint.h"
#include "DeviceState.h"
#include "FlashwrightDlg.h"
#include "KeptWork.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "RegistryOp.h"
#include "SetAsideWork.h"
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
  m_nDeviceState = DEVICE_STATE_IDLE;
  m_bPendingWork = 0;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(kFlashwrightRegistryKey)) return;
  DWORD state = 0;
  if (registry.Read(L"DeviceState", &state)) {
    m_nDeviceState = state;
  } else {
    (void)registry.Write(L"DeviceState", static_cast<DWORD>(DEVICE_STATE_IDLE));
  }
  m_bPendingWork = m_nDeviceState != DEVICE_STATE_IDLE ? 1 : 0;
}

int CFlashwrightDlg::SavePackagePath() {
  const wchar_t* where = L"CFlashwrightDlg::SavePackagePath";
  CString stored;
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Read(L"PackagePath", &stored);
  }
  if (stored.IsEmpty()) {
    // The default names "Flashwright.exe" in the parent of the program's folder.
    CString parent = m_strToolDir;
    parent.Trim(L'\\');
    parent = parent.Left(parent.ReverseFind(L'\\') + 1);
    stored = parent + L"Flashwright.exe";
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kFlashwrightRegistryKey)) {
      (void)registry.Write(L"PackagePath", stored.GetString());
    }
  }
  m_strPackagePath = stored;
  DebugPrint(L"%s -> PackagePath : %s\n", where, m_strPackagePath.GetString());
  DebugPrint(L"%s -> ToolPath : %s\n", where, m_strToolDir.GetString());
  return 1;
}

int CFlashwrightDlg::ClearRegeditInfo() {
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kFlashwrightRegistryKey)) {
      (void)registry.Write(L"DeviceState", static_cast<DWORD>(DEVICE_STATE_IDLE));
    }
  }
  for (const wchar_t* name : kKeptWorkValues) {
    RegistryOp registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Write(name, L"");
  }
  // A padding flag the job left must not reach the next job's OTP.
  ForgetOtpUpdatePadding();
  DebugPrint(L"%s -> Clear regedit info done!\n", L"CFlashwrightDlg::ClearRegeditInfo");
  return 1;
}

void CFlashwrightDlg::ForgetOtpUpdatePadding() {
  MPTestOperationQC1500Nvme::ForgetKeptOtpUpdatePadding();
}

void CFlashwrightDlg::SettleEndedWork() {
  // The task goes before the state: a stop between the two leaves work
  // pending that the next start finishes, never a task that starts the
  // program at the next logon with nothing pending.
  (void)UnRegisterAutoRun();
  const DriveMark ended = KeptWorkMark();
  (void)ClearRegeditInfo();
  // A copy of the ended work that a stop while it moved left set aside.
  if (!ended.Name().IsEmpty()) ForgetSetAsideWork(ended);
  // Nothing is pending any more: a later request of this run starts afresh.
  m_nDeviceState = DEVICE_STATE_IDLE;
  m_bPendingWork = 0;
}

std::optional<SetAsideWork> CFlashwrightDlg::SetAsidePendingWork(const wchar_t* where) {
  // The task goes first, as at the end of any work: set aside, the work no
  // longer starts the program at logon.
  (void)UnRegisterAutoRun();
  std::optional<SetAsideWork> setAside = SetAsideKeptWork(where);
  if (setAside) {
    // The run's pending work is no longer pending.
    m_nDeviceState = DEVICE_STATE_IDLE;
    m_bPendingWork = 0;
  } else {
    (void)RegisterAutoRun();
  }
  return setAside;
}

bool CFlashwrightDlg::BringBackWork(const SetAsideWork& work, const wchar_t* where) {
  if (!BringBackSetAsideWork(work, where)) return false;
  // Pending work again, with the task that starts the program at logon.
  (void)RegisterAutoRun();
  m_nDeviceState = work.state;
  return true;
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
  m_nDeviceState = DEVICE_STATE_IDLE;
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    DWORD state = DEVICE_STATE_IDLE;
    if (registry.OpenKey(kFlashwrightRegistryKey) && registry.Read(L"DeviceState", &state)) {
      m_nDeviceState = state;
    }
  }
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
