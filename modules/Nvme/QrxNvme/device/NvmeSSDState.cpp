// NvmeSSD: construction, the reset every open starts with, Close, the open
// tests and the route rule.
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

NvmeSSD::NvmeSSD() = default;

// The table lives until the process ends; destruction closes nothing.
NvmeSSD::~NvmeSSD() = default;

// Resets the per-open fields and re-arms Close. It only overwrites them and closes no handle, and
// it leaves m_parentDevInst, the parent BDF, m_asmedia, m_jmicron and m_bridgeHandle as they are.
void NvmeSSD::ClearState() {
  m_diskDevInst = 0;
  m_controllerDevInst = 0;
  m_controllerBus = 0;
  m_controllerDevice = 0;
  m_controllerFunction = 0;
  m_controllerHandle = INVALID_HANDLE_VALUE;
  m_diskHandle = INVALID_HANDLE_VALUE;
  m_inbox = 0;
  m_serviceKnown = 0;
  m_diskPath.Empty();
  m_controllerPath.Empty();
  m_serviceName.Empty();
  m_dsmStart.RemoveAll();
  m_dsmLength.RemoveAll();
  m_closeEnable = 1;
  m_bridgeFirmwareFlag = 0;
}

// Closes the bridge, disk and controller handles, then marks the last two invalid so a second call
// does not close them again.
void NvmeSSD::ReleaseHandles() {
  (void)m_bridgeHandle.close();
  if (m_diskHandle != INVALID_HANDLE_VALUE) CloseHandle(m_diskHandle);
  if (m_controllerHandle != INVALID_HANDLE_VALUE) CloseHandle(m_controllerHandle);
  m_diskHandle = INVALID_HANDLE_VALUE;
  m_controllerHandle = INVALID_HANDLE_VALUE;
}

// Releases only while m_closeEnable is 1; with any other value every handle stays open, yet Close
// still returns 1.
int NvmeSSD::Close() {
  if (m_closeEnable == 1) {
    ReleaseHandles();
    m_closeEnable = 1;
    QRX_LOG(L"Disk close 1\n");
  }
  QRX_LOG(L"Disk close 2\n");
  return 1;
}

bool NvmeSSD::IsOpen() const {
  // In USB or IRST mode the drive is reached through the disk side; otherwise an open controller
  // handle is enough.
  if (GetUsbMode() != 0 || GetIrstMode() != 0) return IsDiskOpen();
  return m_controllerHandle != INVALID_HANDLE_VALUE;
}

bool NvmeSSD::IsPcieControllerOpen() const {
  return GetUsbMode() == 0 && m_controllerHandle != INVALID_HANDLE_VALUE && m_parentDevInst != 0;
}

bool NvmeSSD::IsDiskOpen() const {
  // Only the maker's own USB bridge (USB mode, no IRST, neither m_asmedia nor m_jmicron set) is
  // tested through m_bridgeHandle.
  if (GetIrstMode() != 0 || GetUsbMode() == 0 || m_asmedia == 1 || m_jmicron == 1) {
    return m_diskHandle != INVALID_HANDLE_VALUE;
  }
  return !m_bridgeHandle.is_invalid();
}

bool NvmeSSD::IsInboxDriver(const CString& serviceName) {
  return serviceName.Find(L"stornvme") >= 0;
}

NvmeRoute NvmeSSD::Route() const {
  // USB mode wins over IRST mode when both are set.
  if (GetUsbMode() != 0) return NvmeRoute::Usb;
  if (GetIrstMode() != 0) return NvmeRoute::Irst;
  return DriverRoute();
}

NvmeRoute NvmeSSD::DriverRoute() const {
  // Inbox needs both flags equal to 1; any other pair gives Ofa.
  return m_inbox == 1 && m_serviceKnown == 1 ? NvmeRoute::Inbox : NvmeRoute::Ofa;
}

UsbBridgeKind NvmeSSD::BridgeKind() const {
  if (m_asmedia == 1) return UsbBridgeKind::Asmedia;
  if (m_jmicron == 1) return UsbBridgeKind::Jmicron;
  return UsbBridgeKind::Maker;
}

void NvmeSSD::GetControllerBdf(DWORD& bus, DWORD& device, DWORD& function) const {
  bus = m_controllerBus;
  device = m_controllerDevice;
  function = m_controllerFunction;
}

void NvmeSSD::GetParentBdf(DWORD& bus, DWORD& device, DWORD& function) const {
  bus = m_parentBus;
  device = m_parentDevice;
  function = m_parentFunction;
}
