// CFlashwrightDlg: the calls the UI thread makes into the worker around a
// power cycle: the version check after the restart and the switch of the
// NVMe driver back to the one recorded before the update.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "DriveMark.h"
#include "FlashwrightDlg.h"
#include "QrxSSD.h"
#include "RegistryOp.h"
#include "TestThread.h"

namespace {

constexpr int kDriverKindInbox = 0;
constexpr int kDriverKindNvme = 1;
constexpr int kDriverSwitchWaitSeconds = 2;

CString KeptText(const wchar_t* name) {
  CString text;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(kFlashwrightRegistryKey)) (void)registry.Read(name, &text);
  return text;
}

// The first of the `count` listed drives that `is` accepts; kNoPendingEntry
// when none does.
template <typename Accept>
int ListedDriveWhere(CTestThread& worker, int count, const Accept& is) {
  const auto hold = worker.LockFromUiThread();
  for (int i = 0; i < count; ++i) {
    const QrxSSD* device = worker.DeviceAt(i);
    if (device == nullptr) break;
    if (is(*device)) return i;
  }
  return CFlashwrightDlg::kNoPendingEntry;
}

}  // namespace

void CFlashwrightDlg::CheckUpdateAfterReboot() {
  if (m_nDeviceState != DEVICE_STATE_CHECK_AFTER_REBOOT) return;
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
  {
    RegistryOp registry(HKEY_CURRENT_USER);
    const BOOL open = registry.OpenKey(kFlashwrightRegistryKey);
    // A count that cannot be read (empty after a clear, or absent) is 0.
    int times = 0;
    m_nRebootTimes = open && registry.Read(L"RebootTimes", &times) ? times : 0;
    if (m_nRebootTimes < m_nRebootRetry) {
      // The state, the task and the window stay for the next power cycle.
      if (open) (void)registry.Write(L"RebootTimes", static_cast<DWORD>(m_nRebootTimes + 1));
      return 1;
    }
  }
  // Nothing is pending any more, before the box says so: a later scan of
  // this run without a drive must not store the state again.
  SettleEndedWork();
  m_nDeviceState = DEVICE_STATE_IDLE;
  m_bPendingWork = 0;
  MessageBox(L"Fw Update Fail\n");
  return 0;
}

int CFlashwrightDlg::AwaitUpdatedDrive() {
  if (m_nDeviceState != DEVICE_STATE_CHECK_AFTER_REBOOT) return 0;
  // A drive that never comes back must not power the PC off at every logon
  // for ever: each logon of the pending check counts.
  if (m_bPendingWork && !CountUnconfirmedCheck()) return 0;
  PostMessage(WM_SET_DEVICE_STATE, DEVICE_STATE_CHECK_AFTER_REBOOT, 0);
  return 1;
}

int CFlashwrightDlg::PendingCheckEntry(int count) {
  if (m_nDeviceState != DEVICE_STATE_CHECK_AFTER_REBOOT || !m_bPendingWork ||
      m_pTestThread == nullptr) {
    return 0;
  }
  CString updated = KeptText(L"SerialNum");
  updated.Trim();
  if (updated.IsEmpty()) return UnnamedDriveEntry(count);
  const int entry = ListedDriveWhere(*m_pTestThread, count, [&updated](const QrxSSD& device) {
    CString serial(device.m_szSerialNumber);
    return serial.Trim() == updated;
  });
  if (entry != kNoPendingEntry) return entry;
  DebugPrint(L"%s -> no listed drive has the serial %s\n", L"CFlashwrightDlg::PendingCheckEntry",
             updated.GetString());
  return kNoPendingEntry;
}

// A drive without a serial number is the one at the place the update left
// in its mark; any other listed drive may run the new version too, so none
// stands in when no mark was kept or no listed drive is at that place.
int CFlashwrightDlg::UnnamedDriveEntry(int count) {
  DriveMark kept;
  if (ParseDriveMark(KeptText(kUpdatedDriveMarkValue).GetString(), &kept)) {
    const int entry = ListedDriveWhere(*m_pTestThread, count, [&kept](const QrxSSD& device) {
      return kept.Binds(MarkOf(device));
    });
    if (entry != kNoPendingEntry) return entry;
  }
  DebugPrint(L"%s -> no listed drive is the %s without a serial number at %s\n",
             L"CFlashwrightDlg::PendingCheckEntry", kept.model.GetString(),
             kept.instance.GetString());
  return kNoPendingEntry;
}

void CFlashwrightDlg::RestoreDriver() {
  const CString recorded = KeptText(L"DriverName");
  // The program's first switch records the driver it leaves before it
  // switches. Without a record the program changed no driver and none is
  // changed back: a drive that ran under the OFA driver from the start
  // (its switch found nothing to do) stays on it.
  if (recorded.IsEmpty()) {
    DebugPrint(L"%s -> no driver recorded, the drive keeps its driver\n",
               L"CFlashwrightDlg::RestoreDriver");
    return;
  }
  // Only the exact service name "nvme" is the OFA driver; any other name
  // goes back to the inbox driver.
  const int kind = recorded == L"nvme" ? kDriverKindNvme : kDriverKindInbox;
  if (m_pTestThread == nullptr) return;
  m_pTestThread->m_bTroubleWithOS = 1;
  (void)m_pTestThread->TryToUpdateDriver(kind, kDriverSwitchWaitSeconds);
}
