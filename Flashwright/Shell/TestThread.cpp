// The worker thread's object, its message map, the device-list clean-up and
// the exit.
#include "TestThread.h"

#include <cstring>
#include <cwchar>

#include "DebugPrint.h"
#include "DeviceState.h"
#include "FlashwrightDlg.h"
#include "KeptWork.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "OwnedText.h"
#include "StepTextIds.h"
#include "UiTextIds.h"

// Lets MFC create the thread object at run time from its runtime class.
IMPLEMENT_DYNCREATE(CTestThread, CWinThread)

BEGIN_MESSAGE_MAP(CTestThread, CWinThread)
ON_THREAD_MESSAGE(WM_SCAN_DEVICE, &CTestThread::OnScanDevices)
ON_THREAD_MESSAGE(WM_SELECT_DEVICE, &CTestThread::OnSelectDevice)
ON_THREAD_MESSAGE(WM_UPDATE_FW, &CTestThread::OnUpdateFw)
ON_THREAD_MESSAGE(WM_EXIT_THREAD, &CTestThread::OnExitThread)
ON_THREAD_MESSAGE(WM_WAIT_CHECK_DEVICE_RESULT, &CTestThread::OnWaitCheckDeviceResult)
ON_THREAD_MESSAGE(WM_WAIT_POWER_OFF, &CTestThread::OnWaitPowerOff)
ON_THREAD_MESSAGE(WM_LLF_UPDATE, &CTestThread::OnLlfUpdate)
ON_THREAD_MESSAGE(WM_UPDATE_DRIVER, &CTestThread::OnUpdateDriverMsg)
END_MESSAGE_MAP()

CTestThread::CTestThread() { ClearDeviceList(); }

// The operation object and the device facades are released by their unique_ptr members.
CTestThread::~CTestThread() = default;

// The package's configuration is read once, before the first message: the
// configuration file with its serial-number range, the family templates of
// the firmware folder and the items built from them. A package without them still lets the thread
// run (the scans need none of it), so the results are not checked here.
BOOL CTestThread::InitInstance() {
  // m_pMainDlg must be set before the load, because LoadStartupConfiguration reads the dialog's
  // configuration and firmware paths; with no main window it loads nothing.
  m_pMainDlg = static_cast<CFlashwrightDlg*>(GetMainWnd());
  LoadStartupConfiguration();
  m_bTroubleWithOS = 0;
  return TRUE;
}

void CTestThread::LoadStartupConfiguration() {
  if (m_pMainDlg == nullptr) return;
  (void)LoadConfiguration(m_pMainDlg->m_strConfigPath);
  (void)NandFlashConfig::LoadConfigTemp(m_pMainDlg->m_strFwPath);
  (void)NandFlashConfig::GenerateConfigInfo(NandFlashConfig::ConfigTemplatePath);
}

BOOL CTestThread::LoadConfiguration(const CString& path) {
  const BOOL loaded = NandFlashConfig::ReadConfigInfoFromIni(path);
  (void)MPTestOperation::InitSerialNum(&NandFlashConfig::ConfigIni);
  return loaded;
}

int CTestThread::ExitInstance() { return CWinThread::ExitInstance(); }

CString CTestThread::GetUiText(int index) {
  auto* dialog = static_cast<CFlashwrightDlg*>(GetMainWnd());
  // With no main window, the text is empty.
  return dialog != nullptr ? dialog->GetUiText(index) : CString();
}

void CTestThread::ClearDeviceList() {
  std::wmemset(DeviceNameTable, L'\0', kDeviceNameTableChars);
  // The selection is dropped in the same step as the facades that m_devices owns, so m_pCurDevice
  // is never left pointing at a freed facade. The constructor and OnExitThread both call this.
  m_pCurDevice = nullptr;
  m_devices.clear();
  m_nDeviceCount = 0;
  m_nNvmeCount = 0;
  m_nSataCount = 0;
  std::memset(m_nvmeDevInsts, 0, sizeof(m_nvmeDevInsts));
  std::memset(m_sataDevInsts, 0, sizeof(m_sataDevInsts));
  std::memset(m_sataNoDiskFlags, 0, sizeof(m_sataNoDiskFlags));
}

void CTestThread::PostProgress(int percent) {
  ::PostMessageW(MainWindow(), WM_UPDATE_PROGRESS, static_cast<WPARAM>(percent), 0);
}

QrxSSD* CTestThread::DeviceAt(int index) const {
  // Both ends are checked, so an index equal to the list's size gives nullptr.
  if (index < 0 || index >= static_cast<int>(m_devices.size())) return nullptr;
  return m_devices[static_cast<size_t>(index)].get();
}

CTestThread::StateLock CTestThread::LockFromUiThread() {
  // This is a recursive mutex, so the first try succeeds at once if this thread already owns the
  // lock. Otherwise each round peeks without removing anything, sleeps 1 ms and tries again, and
  // the lock is returned only when it is owned.
  StateLock lock(stateMutex_, std::try_to_lock);
  while (!lock.owns_lock()) {
    MSG pending;
    (void)::PeekMessageW(&pending, nullptr, 0, 0, PM_NOREMOVE);  // answers sent messages
    ::Sleep(1);
    (void)lock.try_lock();
  }
  return lock;
}

HWND CTestThread::MainWindow() {
  CWnd* main = GetMainWnd();
  return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

void CTestThread::PostUiText(UINT message, WPARAM wParam, int uiTextId) {
  PostText(message, wParam, GetUiText(uiTextId));
}

void CTestThread::PostText(UINT message, WPARAM wParam, const CString& text) {
  std::wmemset(DeviceNameTable, L'\0', kDeviceNameTableChars);
  // The buffer is zeroed first and at most kDeviceNameTableChars − 1 characters are copied, so the
  // last character stays a terminator and a longer text is cut.
  std::wcsncpy(DeviceNameTable, text.GetString(), kDeviceNameTableChars - 1);
  PostTableText(message, wParam);
}

void CTestThread::ReportFailure(const CString& text) {
  // The selection's answer is posted before the message to show, so both carry the same text in
  // that order.
  PostText(WM_SELECT_DEVICE_RESULT, 0, text);
  PostText(WM_SHOW_DEVICE_MESSAGE, 0, text);
}

void CTestThread::ReportNothingForDrive() {
  // A drive with nothing unread but with a flow pending on it gets the package failure text; every
  // other case goes to ReportDriveNeedsNothing.
  if (UnreadDriveText().IsEmpty() && FlowPendsOnDrive()) {
    DebugPrint(L"%s -> the package holds nothing readable for the flow pending on the drive\n",
               L"CTestThread::ReportNothingForDrive");
    ReportFailure(GetUiText(kUiTextNoPackageFwVersion));
    return;
  }
  ReportDriveNeedsNothing();
}

void CTestThread::ReportDriveNeedsNothing() {
  const CString unread = UnreadDriveText();
  // When nothing went unread, the answer is the up-to-date text; otherwise the unread text goes
  // out as a failure.
  if (unread.IsEmpty()) {
    PostUiText(WM_SELECT_DEVICE_RESULT, 0, kUiTextUpToDate);
    return;
  }
  ReportFailure(unread);
}

bool CTestThread::FlowPendsOnDrive() {
  if (m_pCurDevice == nullptr) return false;
  const KeptRecord kept = ReadKeptRecord();
  // A kept record in the check-after-reboot state does not count, and the record must name this
  // drive's listing.
  return kept.Pending() && kept.state != DEVICE_STATE_CHECK_AFTER_REBOOT &&
         kept.IsFor(ListingFor(*m_pCurDevice, this));
}

CString CTestThread::UnreadDriveText() {
  // The drive-unread check comes before the flash check. With no operation object, nothing is
  // reported as unread for the flash.
  if (m_pCurDevice != nullptr && !m_pCurDevice->InfoRead()) {
    DebugPrint(L"%s -> the drive's information was not read\n", L"CTestThread::UnreadDriveText");
    return GetUiText(kUiTextDeviceUnread);
  }
  if (m_pMpTestOperation == nullptr) return CString();
  // Only Unread and InvalidIds map to a text; any other result counts as read.
  switch (m_pMpTestOperation->m_flashDetect) {
    case FlashDetectResult::Unread: return GetMessageText(kTextGetFlashIdFail);
    case FlashDetectResult::InvalidIds: return GetMessageText(kTextFlashIdInvalid);
    default: return CString();
  }
}

void CTestThread::PostTableText(UINT message, WPARAM wParam) {
  (void)PostOwnedString(MainWindow(), message, wParam, DeviceNameTable, kDeviceNameTableChars - 1);
}

// The two waits read only settings, so they leave the device state unlocked.
void CTestThread::OnWaitCheckDeviceResult(WPARAM, LPARAM) {
  DebugPrint(L"%s -> Enter......\n", L"CTestThread::OnWaitCheckDeviceResult");
  const int seconds = m_pMainDlg != nullptr ? m_pMainDlg->m_nAutoCloseWait : 0;
  ::Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000);
  ::PostMessageW(MainWindow(), WM_AUTO_CLOSE_TOOL, 0, 0);
}

void CTestThread::OnWaitPowerOff(WPARAM, LPARAM) {
  DebugPrint(L"%s -> Enter......\n", L"CTestThread::OnWaitPowerOff");
  const int seconds = m_pMainDlg != nullptr ? m_pMainDlg->m_nRebootWait : 0;
  ::Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000);
  // After the wait, the state post goes through m_keptWorkHold.PostState with false; the lambda
  // posts DEVICE_STATE_CHECK_AFTER_REBOOT in wParam.
  m_keptWorkHold.PostState(false, [this] {
    ::PostMessageW(MainWindow(), WM_SET_DEVICE_STATE, DEVICE_STATE_CHECK_AFTER_REBOOT, 0);
  });
}

void CTestThread::OnExitThread(WPARAM, LPARAM) {
  {
    // The inner scope frees the lock before the post and the thread's end; the operation object is
    // reset before the device list is cleared.
    const auto hold = LockForHandler();
    m_pMpTestOperation.reset();
    ClearDeviceList();
  }
  ::PostMessageW(MainWindow(), WM_CLOSE_MAIN_WND, reinterpret_cast<WPARAM>(this), 0);
  // AfxEndThread does not return, so no code after it would run.
  AfxEndThread(0, TRUE);
}
