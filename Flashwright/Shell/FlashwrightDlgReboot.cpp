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
#include "TestThread.h"

namespace {

constexpr int kDriverKindInbox = 0;
constexpr int kDriverKindNvme = 1;
constexpr int kDriverSwitchWaitSeconds = 2;

}  // namespace

DriveListing CFlashwrightDlg::SelectedDriveListing() {
  if (m_pTestThread == nullptr) return {};
  const auto hold = m_pTestThread->LockFromUiThread();
  const QrxSSD* drive = m_pTestThread->m_pCurDevice;
  if (drive != nullptr) return ListingFor(*drive, m_pTestThread);
  DriveListing listing;
  listing.marks = ListedMarks(m_pTestThread);
  return listing;
}

void CFlashwrightDlg::CheckUpdateAfterReboot() {
  const wchar_t* where = L"CFlashwrightDlg::CheckUpdateAfterReboot";
  if (m_nDeviceState != DEVICE_STATE_CHECK_AFTER_REBOOT || m_pTestThread == nullptr) return;
  const KeptRecord record = ReadKeptRecord();
  if (record.state != DEVICE_STATE_CHECK_AFTER_REBOOT) return;
  BOOL equal = FALSE;
  {
    // Only the updated drive's version decides: another drive selected (the
    // updated one not listed, or the person's choice) decides nothing, and
    // the check stays for its drive. The drive found to be the updated one
    // is the one whose version is read: no selection comes between.
    const auto hold = m_pTestThread->LockFromUiThread();
    const QrxSSD* drive = m_pTestThread->m_pCurDevice;
    if (drive == nullptr) return;
    const DriveListing listing = ListingFor(*drive, m_pTestThread);
    if (!record.IsFor(listing)) {
      DebugPrint(L"%s -> the work kept is %s's\n", where,
                 record.Description(listing.marks).GetString());
      return;
    }
    m_bPendingWork = 0;
    equal = m_pTestThread->CheckFwVerAfterUpdate(record.Value(L"FwVerFile"));
  }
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
  if (!CountRetry()) FailUnconfirmedCheck();
}

void CFlashwrightDlg::FailUnconfirmedCheck() {
  // Nothing is pending any more, before the box says so: a later scan of
  // this run without a drive must not store the state again.
  SettleEndedWork();
  MessageBox(L"Fw Update Fail\n");
}

int CFlashwrightDlg::CountRetry() {
  // Within the count, the state, the task and the window stay for the next
  // power cycle.
  const KeptWaitCounted counted = CountKeptWait(kRebootTimesValue, m_nRebootRetry);
  m_nRebootTimes = counted.before;
  return counted.counted ? 1 : 0;
}

DWORD CFlashwrightDlg::PendingState() const {
  // The state the run started with until it is taken up; then whatever
  // the registry keeps now.
  return m_bPendingWork ? m_nDeviceState : ReadKeptRecord().state;
}

int CFlashwrightDlg::PendingWorkEntry(DWORD pending, const std::vector<DriveMark>& listed) {
  if (pending == DEVICE_STATE_IDLE || m_pTestThread == nullptr) return 0;
  // Once the check after the restart has run, a list selects as usual.
  if (pending == DEVICE_STATE_CHECK_AFTER_REBOOT && !m_bPendingWork) return 0;
  const KeptRecord record = ReadKeptRecord();
  const ListedChoice choice = record.Choose(listed);
  // A list that shows the drive's name shared binds its work to its place.
  NoteSharedName(record, choice);
  if (choice.entry == kNoPendingEntry) {
    DebugPrint(L"%s -> no listed drive is %s\n", L"CFlashwrightDlg::PendingWorkEntry",
               record.Description(listed).GetString());
  }
  return choice.entry;
}

void CFlashwrightDlg::RestoreDriver() {
  const wchar_t* where = L"CFlashwrightDlg::RestoreDriver";
  const KeptRecord record = ReadKeptRecord();
  const CString recorded = record.Value(L"DriverName");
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
  if (m_pTestThread == nullptr) return;
  const auto hold = m_pTestThread->LockFromUiThread();
  QrxSSD* selected = m_pTestThread->m_pCurDevice;
  if (selected == nullptr) return;
  // The drive whose flow or update ends holds the kept work until its state
  // is kept: its driver goes back to the inbox driver even where the person
  // selected another drive meanwhile. (A switch to the OFA driver reads the
  // drive's information again as a selection does, so it is made on the
  // selected drive alone.) Otherwise the driver kept is the selected
  // drive's only while the kept work is its own: the program changed
  // nothing of another drive's.
  QrxSSD* drive = selected;
  const auto holder = m_pTestThread->m_keptWorkHold.Holder();
  if (holder && kind == kDriverKindInbox) {
    for (int i = 0; i < m_pTestThread->m_nDeviceCount; ++i) {
      QrxSSD* listed = m_pTestThread->DeviceAt(i);
      if (listed != nullptr && MarkOf(*listed).Text() == holder->Text()) drive = listed;
    }
  }
  const DriveListing listing = ListingFor(*drive, m_pTestThread);
  if (!record.IsFor(listing)) {
    DebugPrint(L"%s -> the work kept is %s's\n", where,
               record.Description(listing.marks).GetString());
    return;
  }
  // The switch reads the selected drive and the driver the window knows it
  // under: for the drive of the ending work, those are its own meanwhile.
  const CString selectedDriver = m_strDriverName;
  if (drive != selected) {
    m_pTestThread->m_pCurDevice = drive;
    m_strDriverName = drive->m_strDriverName;
  }
  m_pTestThread->m_bTroubleWithOS = 1;
  (void)m_pTestThread->TryToUpdateDriver(kind, kDriverSwitchWaitSeconds);
  if (drive != selected) {
    m_pTestThread->m_pCurDevice = selected;
    m_strDriverName = selectedDriver;
  }
}
