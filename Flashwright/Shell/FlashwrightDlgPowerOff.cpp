// CFlashwrightDlg: a new device state from the worker or the engine, and
// the power-off that the state waits for.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "FlashwrightDlg.h"
#include "KeptWork.h"
#include "TestThread.h"
#include "UiTextIds.h"

namespace {

constexpr DWORD kLazyAnswerWaitMs = 2000;

}  // namespace

LRESULT CFlashwrightDlg::OnSetDeviceState(WPARAM wParam, LPARAM) {
  const auto newState = static_cast<DWORD>(wParam);
  if (newState != DEVICE_STATE_IDLE) {
    // The request that posted the state claimed the kept work for its drive
    // and holds it until here: the state goes with that drive's mark.
    WriteKeptDeviceState(newState);
    (void)RegisterAutoRun();
  } else {
    // The end of the work: the settling removes the task before it clears
    // the state, so that no stop between the two leaves a task that starts
    // the program with nothing pending.
    RestoreDriver();
    SettleEndedWork();
  }
  if (m_pTestThread != nullptr) m_pTestThread->m_keptWorkHold.NoteStateKept();

  int answer = IDYES;
  if (newState == DEVICE_STATE_IDLE) {
    answer = MessageBox(GetUiText(kUiTextPass).GetString(),
                        GetUiText(kUiTextPowerOffCaption).GetString(), MB_YESNO | MB_ICONWARNING);
  } else if (m_bLazyMode) {
    ::Sleep(kLazyAnswerWaitMs);
  } else {
    answer = MessageBox(GetUiText(kUiTextPowerOffQuestion).GetString(),
                        GetUiText(kUiTextPowerOffCaption).GetString(), MB_YESNO | MB_ICONWARNING);
  }
  // No leaves the state and the task for a power cycle by hand.
  if (answer == IDYES && !SystemPoweroff()) {
    MessageBox(GetUiText(kUiTextPowerOffFailed).GetString(),
               GetUiText(kUiTextWarningCaption).GetString(), MB_OK | MB_ICONWARNING);
  }
  return 0;
}

int CFlashwrightDlg::SystemPoweroff() {
  const wchar_t* where = L"CFlashwrightDlg::SystemPoweroff";
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    DebugPrint(L"%s -> OpenProcessToken failed!\n", where);
    return 0;
  }
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  (void)LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid);
  const BOOL adjusted = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  // Success with a last error means the privilege was not granted.
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!adjusted || error != ERROR_SUCCESS) {
    DebugPrint(L"%s -> AdjustTokenPrivileges enable failed!\n", where);
    return 0;
  }
  if (!ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0)) {
    DebugPrint(L"%s -> ExitWindowsEx fail!\n", where);
    return 0;
  }
  return 1;
}
