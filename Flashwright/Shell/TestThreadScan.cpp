// The worker's device scans and the device list: NVMe (Intel RST disks, or
// else PCIe controllers) first, then SATA, then USB NVMe disks only when the
// NVMe scan found none.
#include <algorithm>
#include <cwchar>

#include "DebugPrint.h"
#include "DeviceLibraryImports.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "OwnedText.h"
#include "TestThread.h"

namespace {

// "model serial", each widened and trimmed of blanks.
CString DisplayName(const QrxSSD& device) {
  CString model(device.m_szModelNumber);
  CString serial(device.m_szSerialNumber);
  model.Trim();
  serial.Trim();
  CString name;
  name.Format(L"%s %s", model.GetString(), serial.GetString());
  return name;
}

}  // namespace

// The name table is not cleared here, only filled. `named` equals the device count: when the USB
// scan runs, the NVMe scan found none and `m_nNvmeCount` then holds the USB count, so m_devices
// lists NVMe (or USB) and SATA drives in scan order.
void CTestThread::OnScanDevices(WPARAM, LPARAM) {
  const auto hold = LockForHandler();
  ClearDeviceList();
  m_nDeviceCount = ScanAllDevices();
  const int named = m_nNvmeCount + m_nSataCount;
  for (int position = 0; position < named; ++position) {
    const CString name = DisplayName(*m_devices[static_cast<size_t>(position)]);
    // Slot `position` starts `position * kDeviceNameChars` characters in, so the names of
    // neighbouring slots never overlap.
    std::wcsncpy(&DeviceNameTable[position * kDeviceNameChars], name.GetString(),
                 kDeviceNameChars - 1);
  }
  (void)PostOwnedText(MainWindow(), WM_UPDATE_DEVICE_LIST, static_cast<WPARAM>(m_nDeviceCount),
                      DeviceNameTable, kDeviceNameTableChars);
}

int CTestThread::ScanAllDevices() {
  const int nvme = ScanNewNvmeDevice();
  const int sata = ScanNewAtaDevice();
  // The USB scan reuses `m_nNvmeCount` and `m_nvmeDevInsts`, which is why it runs only after an
  // empty PCIe scan.
  const int usb = nvme == 0 ? ScanNewNvmeDeviceUSB() : 0;
  return nvme + sata + usb;
}

// Takes the smallest of the found count, the caller's table size, the entries left in the list and
// `kScanListEntries`, never below zero. For example, 5 found with 3 entries left gives 3, and -1
// found gives 0.
int CTestThread::ListRoom(int found, int tableSlots) const {
  const int room = kDeviceNameEntries - static_cast<int>(m_devices.size());
  return std::max(0, std::min({found, tableSlots, room, kScanListEntries}));
}

// A drive whose controller or disk information cannot be read is still listed, and only the log
// records the failure. Selecting it later is refused by its `InfoRead` check.
void CTestThread::AddDevice(const wchar_t* where, int slot, DEVINST instance, int interfaceKind) {
  auto device = std::make_unique<QrxSSD>();
  device->init(slot, instance, interfaceKind);
  DebugPrint(L"%s -> GetControllerInfo\n", where);
  if (!device->GetControllerInfo()) DebugPrint(L"%s -> GetControllerInfo fail\n", where);
  DebugPrint(L"%s -> GetDiskInfo\n", where);
  if (!device->GetDiskInfo()) DebugPrint(L"%s -> GetDiskInfo fail\n", where);
  m_devices.push_back(std::move(device));
}

int CTestThread::ScanNewNvmeDevice() {
  constexpr const wchar_t* kWhere = L"CTestThread::ScanNewNvmeDevice";
  // With a dialog present, `m_bLlfFolder` sets whether the system disk is skipped. Without a
  // dialog, 0 is passed.
  const int skipSystemDisk = m_pMainDlg != nullptr ? m_pMainDlg->m_bLlfFolder : 0;
  m_nNvmeCount = 0;
  (void)NvmeSetUsbMode(0);
  std::memset(m_nvmeDevInsts, 0, sizeof(m_nvmeDevInsts));
  // The controller scan runs only when the Intel RST scan returns 0. If both return 0, the count
  // is reset and no drive is added.
  if (NvmeScanIrstDisk(m_nvmeDevInsts, &m_nNvmeCount, skipSystemDisk, 1) == 0 &&
      NvmeScanController(m_nvmeDevInsts, &m_nNvmeCount, skipSystemDisk, 1) == 0) {
    m_nNvmeCount = 0;
    return 0;
  }
  DebugPrint(L"%s -> NvmeScanController %u\n", kWhere, static_cast<unsigned>(m_nNvmeCount));
  // Clamping keeps the loop within the filled instance slots and the room left in the list.
  m_nNvmeCount = ListRoom(m_nNvmeCount, kNvmeDeviceSlots);
  for (int i = 0; i < m_nNvmeCount; ++i)
    AddDevice(kWhere, i, m_nvmeDevInsts[i], SSD_INTERFACE_NVME);
  DebugPrint(L"%s ret %d\n", kWhere, m_nNvmeCount);
  return m_nNvmeCount;
}

int CTestThread::ScanNewAtaDevice() {
  constexpr const wchar_t* kWhere = L"CTestThread::ScanNewAtaDevice";
  const int skipSystemDisk = m_pMainDlg != nullptr ? m_pMainDlg->m_bLlfFolder : 0;
  m_nSataCount = 0;
  std::memset(m_sataDevInsts, 0, sizeof(m_sataDevInsts));
  std::memset(m_sataNoDiskFlags, 0, sizeof(m_sataNoDiskFlags));
  const CString identifyName =
      m_pMainDlg != nullptr ? m_pMainDlg->m_strIdentifyName : CString(L"QUENRIX_");
  CString swapped;
  // Each pair of characters is swapped, as ATA identify text stores them, and the result is
  // lowercased before it becomes the scan filter.
  CGeneral::SwapCharPairs(identifyName, identifyName.GetLength(), &swapped);
  swapped.MakeLower();
  const std::string filter = CGeneral::CStringToString(swapped);
  if (QaScanDiskByIdentify(m_sataDevInsts, m_sataNoDiskFlags, &m_nSataCount, filter.c_str(),
                           skipSystemDisk, 1) == 0) {
    m_nSataCount = 0;
    return 0;
  }
  m_nSataCount = ListRoom(m_nSataCount, kScanListEntries);
  for (int i = 0; i < m_nSataCount; ++i) {
    // A flagged entry is listed through its AHCI controller instance. That instance stays 0 if the
    // lookup fails.
    if (m_sataNoDiskFlags[i] != 0) {
      DEVINST controller = 0;
      (void)QaGetAhciController(m_sataDevInsts[i], &controller);
      AddDevice(kWhere, i, controller, SSD_INTERFACE_AHCI);
    } else {
      AddDevice(kWhere, i, m_sataDevInsts[i], SSD_INTERFACE_SATA);
    }
  }
  return m_nSataCount;
}

int CTestThread::ScanNewNvmeDeviceUSB() {
  constexpr const wchar_t* kWhere = L"CTestThread::ScanNewNvmeDeviceUSB";
  m_nNvmeCount = 0;
  std::memset(m_nvmeDevInsts, 0, sizeof(m_nvmeDevInsts));
  (void)NvmeSetUsbMode(1);
  if (NvmeScanDisk(m_nvmeDevInsts, &m_nNvmeCount) == 0) m_nNvmeCount = 0;
  m_nNvmeCount = ListRoom(m_nNvmeCount, kNvmeDeviceSlots);
  for (int i = 0; i < m_nNvmeCount; ++i)
    AddDevice(kWhere, i, m_nvmeDevInsts[i], SSD_INTERFACE_NVME);
  // USB mode is switched back off and `m_bUsbDevices` is cleared when no USB drive is found.
  // Otherwise USB mode stays on and the flag is set.
  if (m_nNvmeCount == 0) {
    if (m_pMainDlg != nullptr) m_pMainDlg->m_bUsbDevices = 0;
    (void)NvmeSetUsbMode(0);
    return 0;
  }
  if (m_pMainDlg != nullptr) m_pMainDlg->m_bUsbDevices = 1;
  return m_nNvmeCount;
}
