// CFlashwrightDlg: the calls the UI thread makes into the worker around a
// power cycle: the version check after the restart, the switch of the NVMe
// driver back to the one recorded before the update, and which listed drive
// the kept work is for.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "DriveMark.h"
#include "FlashwrightDlg.h"
#include "KeptWork.h"
#include "QrxSSD.h"
#include "RegistryOp.h"
#include "TestThread.h"

namespace {

constexpr int kDriverKindInbox = 0;
constexpr int kDriverKindNvme = 1;
constexpr int kDriverSwitchWaitSeconds = 2;

}  // namespace

std::vector<DriveMark> CFlashwrightDlg::ListedDriveMarks() {
  if (m_pTestThread == nullptr) return {};
  const auto hold = m_pTestThread->LockFromUiThread();
  return ListedMarks(m_pTestThread);
}

bool CFlashwrightDlg::SelectedDriveHoldsKeptWork(const wchar_t* where) {
  if (m_pTestThread == nullptr) return false;
  DriveListing listing;
  {
    const auto hold = m_pTestThread->LockFromUiThread();
    const QrxSSD* drive = m_pTestThread->m_pCurDevice;
    if (drive == nullptr) return false;
    listing = ListingFor(*drive, m_pTestThread);
  }
  if (KeptWorkIsFor(listing)) return true;
  DebugPrint(L"%s -> the work kept is %s's\n", where,
             KeptWorkDescription(listing.marks).GetString());
  return false;
}

void CFlashwrightDlg::CheckUpdateAfterReboot() {
  if (m_nDeviceState != DEVICE_STATE_CHECK_AFTER_REBOOT) return;
  // Only the updated drive's version decides: another drive selected (the
  // updated one not listed, or the person's choice) decides nothing, and
  // the check stays for its drive.
  if (KeptDeviceState() != DEVICE_STATE_CHECK_AFTER_REBOOT ||
      !SelectedDriveHoldsKeptWork(L"CFlashwrightDlg::CheckUpdateAfterReboot")) {
    return;
  }
  m_bPendingWork = 0;
  const CString expected = KeptText(L"FwVerFile");
  const BOOL equal = m_pTestThread != nullptr && m_pTestThread->CheckFwVerAfterUpdate(expected);
  if (equal) {
    SettleEndedWork();
    if (m_bLazyMode) {
      m_pTestThread->PostThreadMessage(WM_WAIT_CHECK_DEVICE_RESULT, 0, 0);
      MessageBox(L"Fw Update Done\n");
    } else {
      MessageBox(L"Fw Update Done\n");
      OnClose();
    }
    return;
  }
  (void)CountUnconfirmedCheck();
}

int CFlashwrightDlg::CountUnconfirmedCheck() {
  if (CountUnconfirmedStart()) return 1;
  // Nothing is pending any more, before the box says so: a later scan of
  // this run without a drive must not store the state again.
  SettleEndedWork();
  MessageBox(L"Fw Update Fail\n");
  return 0;
}

int CFlashwrightDlg::CountUnconfirmedStart() {
  RegistryOp registry(HKEY_CURRENT_USER);
  const BOOL open = registry.OpenKey(kFlashwrightRegistryKey);
  // A count that cannot be read (empty after a clear, or absent) is 0.
  int times = 0;
  m_nRebootTimes = open && registry.Read(L"RebootTimes", &times) ? times : 0;
  if (m_nRebootTimes >= m_nRebootRetry) return 0;
  // The state, the task and the window stay for the next power cycle.
  if (open) (void)registry.Write(L"RebootTimes", static_cast<DWORD>(m_nRebootTimes + 1));
  return 1;
}

int CFlashwrightDlg::AwaitUpdatedDrive() {
  if (m_nDeviceState != DEVICE_STATE_CHECK_AFTER_REBOOT) return 0;
  // A drive that never comes back must not power the PC off at every logon
  // for ever: each logon of the pending check counts.
  if (m_bPendingWork && !CountUnconfirmedCheck()) return 0;
  PostMessage(WM_SET_DEVICE_STATE, DEVICE_STATE_CHECK_AFTER_REBOOT, 0);
  return 1;
}

DWORD CFlashwrightDlg::PendingState() const {
  // The state the run started with until it is taken up; then whatever
  // the registry keeps now.
  return m_bPendingWork ? m_nDeviceState : KeptDeviceState();
}

int CFlashwrightDlg::PendingWorkEntry(DWORD pending, const std::vector<DriveMark>& listed) {
  if (pending == DEVICE_STATE_IDLE || m_pTestThread == nullptr) return 0;
  // Once the check after the restart has run, a list selects as usual.
  if (pending == DEVICE_STATE_CHECK_AFTER_REBOOT && !m_bPendingWork) return 0;
  const int entry = KeptWorkEntry(listed);
  if (entry == kNoPendingEntry) {
    DebugPrint(L"%s -> no listed drive is %s\n", L"CFlashwrightDlg::PendingWorkEntry",
               KeptWorkDescription(listed).GetString());
  }
  return entry;
}

void CFlashwrightDlg::RestoreDriver() {
  const wchar_t* where = L"CFlashwrightDlg::RestoreDriver";
  const CString recorded = KeptText(L"DriverName");
  // The program's first switch records the driver it leaves before it
  // switches. Without a record the program changed no driver and none is
  // changed back: a drive that ran under the OFA driver from the start
  // (its switch found nothing to do) stays on it.
  if (recorded.IsEmpty()) {
    DebugPrint(L"%s -> no driver recorded, the drive keeps its driver\n", where);
    return;
  }
  // Only the exact service name "nvme" is the OFA driver; any other name
  // goes back to the inbox driver.
  const int kind = recorded == L"nvme" ? kDriverKindNvme : kDriverKindInbox;
  // The driver kept is the selected drive's only while the kept work is
  // its own: the program changed nothing of another drive's.
  if (m_pTestThread == nullptr || !SelectedDriveHoldsKeptWork(where)) return;
  m_pTestThread->m_bTroubleWithOS = 1;
  (void)m_pTestThread->TryToUpdateDriver(kind, kDriverSwitchWaitSeconds);
}
