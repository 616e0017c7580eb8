// CTestThread: switching the selected NVMe drive between the inbox driver
// ("stornvme") and the OFA miniport ("nvme") with devcon from the package's
// driver folder, after the maker's certificates joined the trusted
// publishers. devcon runs on its own; fixed pauses give the system time to
// rebind the controller. Only a PCIe NVMe drive under one of the two
// drivers is ever switched, and never the controller of the system disk.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "DriverSwitchCommands.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "KeptWork.h"
#include "TestThread.h"
#include "discovery/DiskOperation.h"

namespace {

constexpr DWORD kCertificatePauseMs = 3000;
constexpr DWORD kRescanPauseMs = 3000;
constexpr int kConfirmAttempts = 6;
constexpr DWORD kConfirmPauseMs = 10000;

bool IsNvmeDriverName(const CString& name) {
  return name == kInboxDriverName || name == kOfaDriverName;
}

void PauseSeconds(int seconds) { ::Sleep(static_cast<DWORD>(seconds > 0 ? seconds : 0) * 1000); }

}  // namespace

BOOL CTestThread::TryToUpdateDriver(int kind, int waitSeconds) {
  const wchar_t* where = L"CTestThread::TryToUpdateDriver";
  if (kind != kInboxDriver && kind != kOfaDriver) return TRUE;
  if (m_pCurDevice == nullptr || m_pMainDlg == nullptr) {
    DebugPrint(L"%s -> no device selected\n", where);
    return FALSE;
  }
  const CString current = m_pMainDlg->m_strDriverName;
  const CString target = kind == kInboxDriver ? kInboxDriverName : kOfaDriverName;
  // Only a drive on the PCIe NVMe route (a controller with PCI IDs, not a
  // disk behind Intel RST or a USB bridge) under one of the two NVMe
  // drivers takes part - also when the dialog restores the driver of a
  // drive that reports too little of itself.
  const bool pcieNvme = m_pCurDevice->m_nInterface == SSD_INTERFACE_NVME &&
                        !m_pMainDlg->m_bUsbDevices && !m_pCurDevice->m_strVendorId.IsEmpty() &&
                        !m_pCurDevice->m_strDeviceId.IsEmpty();
  const bool nvmeDriver = IsNvmeDriverName(current) ||
                          (m_bTroubleWithOS && IsNvmeDriverName(m_pCurDevice->m_strDriverName));
  if (!pcieNvme || !nvmeDriver) {
    DebugPrint(L"%s -> Not nvme disk\n", where);
    return TRUE;
  }
  if (current == target) {
    DebugPrint(L"%s -> No need to update driver\n", where);
    return TRUE;
  }
  if (m_pCurDevice->m_diskInst != 0 && DiskOperation::IsSystemDisk(m_pCurDevice->m_diskInst)) {
    DebugPrint(L"%s -> the drive holds the system disk, its driver stays\n", where);
    return FALSE;
  }
  if (!HasDevconHardwareId(where)) return FALSE;
  // The driver before the switch is kept for the drive it switches. While
  // another drive's work is pending nothing of this drive may be kept, and
  // a switch nothing would switch back is not made.
  if (!ClaimKeptWork(ListingFor(*m_pCurDevice, this), where)) {
    DebugPrint(L"%s -> the driver before the switch cannot be kept, no switch\n", where);
    return FALSE;
  }
  // An empty value counts as absent; a stored one is never overwritten.
  const CString earlier =
      m_bTroubleWithOS ? CString(kInboxDriverName) : m_pCurDevice->m_strDriverName;
  WriteKeptValues({{L"DriverName", earlier, true}});
  if (!UpdateDriver(kind, waitSeconds)) {
    DebugPrint(L"%s -> update driver fail : %d\n", where, kind);
    return FALSE;
  }
  m_pMainDlg->m_strDriverName = target;
  return TRUE;
}

BOOL CTestThread::UpdateDriver(int kind, int waitSeconds) {
  const wchar_t* where = L"CTestThread::UpdateDriver";
  const CString driverFolder = m_pMainDlg->m_strToolDir + L"Res\\Driver\\";
  BOOL wow64 = FALSE;
  CGeneral::IsWow64(&wow64);
  const DriverFiles files = DriverFilesFor(kind, driverFolder, wow64 != FALSE);
  if (!BothFilesExist(files.inf, files.devcon)) {
    DebugPrint(L"%s -> No driver resourse : %s , %s\n", where, files.devcon.GetString(),
               files.inf.GetString());
    return FALSE;
  }
  if (!HasDevconHardwareId(where)) return FALSE;
  const CString command = DevconUpdateCommand(
      files.devcon, files.inf,
      DevconHardwareId(m_pCurDevice->m_strVendorId, m_pCurDevice->m_strDeviceId));
  if (kind == kOfaDriver) {
    (void)InstallDriverCertificates(driverFolder);
    PauseSeconds(waitSeconds);
  }
  (void)CGeneral::ExecCmd(command);
  PauseSeconds(waitSeconds);
  if (kind == kOfaDriver) {
    (void)ConfirmDriverReady();
    if (m_bTroubleWithOS) {
      RescanQxDevice();
      ::Sleep(kRescanPauseMs);
    }
  }
  return TRUE;
}

bool CTestThread::HasDevconHardwareId(const wchar_t* where) const {
  if (!DevconHardwareId(m_pCurDevice->m_strVendorId, m_pCurDevice->m_strDeviceId).IsEmpty()) {
    return true;
  }
  DebugPrint(L"%s -> no hardware ID of four hex digits each: %s %s\n", where,
             m_pCurDevice->m_strVendorId.GetString(), m_pCurDevice->m_strDeviceId.GetString());
  return false;
}

BOOL CTestThread::BothFilesExist(CString first, CString second) {
  return CGeneral::SearchFile(first) && CGeneral::SearchFile(second) ? TRUE : FALSE;
}

BOOL CTestThread::InstallDriverCertificates(CString driverFolder) {
  (void)CGeneral::ExecCmd(CertutilAddStoreCommand(driverFolder, L"Quenrix.cer"));
  ::Sleep(kCertificatePauseMs);
  (void)CGeneral::ExecCmd(CertutilAddStoreCommand(driverFolder, L"Quenrix_old.cer"));
  return TRUE;
}

BOOL CTestThread::ConfirmDriverReady() {
  BOOL ready = FALSE;
  for (int attempt = 0; attempt < kConfirmAttempts && !ready; ++attempt) {
    (void)m_pCurDevice->DeviceOpen();
    if (m_pCurDevice->GetControllerInfo() && m_pCurDevice->m_strDriverName == kOfaDriverName) {
      DebugPrint(L"%s ->update ofa driver done : %d\n", L"CTestThread::ConfirmDriverReady",
                 attempt);
      ready = TRUE;
    } else {
      DebugPrint(L"%s ->update ofa driver fail : %d\n", L"CTestThread::ConfirmDriverReady",
                 attempt);
      ::Sleep(kConfirmPauseMs);
    }
  }
  (void)m_pCurDevice->DeviceClose();
  return ready;
}

BOOL CTestThread::SetDeviceEnabledByDevcon(int action, int waitSeconds) {
  const wchar_t* where = L"CTestThread::SetDeviceEnabledByDevcon";
  if (m_pCurDevice == nullptr || m_pMainDlg == nullptr) return TRUE;
  if (m_pCurDevice->m_diskInst != 0 && DiskOperation::IsSystemDisk(m_pCurDevice->m_diskInst)) {
    DebugPrint(L"%s -> the drive holds the system disk, it stays enabled\n", where);
    return TRUE;
  }
  BOOL wow64 = FALSE;
  CGeneral::IsWow64(&wow64);
  const DriverFiles files =
      DriverFilesFor(kOfaDriver, m_pMainDlg->m_strToolDir + L"Res\\Driver\\", wow64 != FALSE);
  if (!HasDevconHardwareId(where)) return TRUE;
  const CString command = DevconEnableCommand(
      files.devcon, action,
      DevconHardwareId(m_pCurDevice->m_strVendorId, m_pCurDevice->m_strDeviceId));
  (void)CGeneral::ExecCmd(command);
  PauseSeconds(waitSeconds);
  return TRUE;
}
