// A SATA drive behind a USB-SATA bridge: the hub port the bridge sits on,
// found before a reset, and the wait on that port for the bridge and its
// disk to come back after it.
#include <usbiodef.h>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "QrxSSD.h"
#include "UsbHubHandle.h"
#include "discovery/DeviceOperation.h"

namespace {

// Length of one wait round; AwaitDiskOnHubPort sleeps one round before each probe, so the first
// probe comes a second after the call.
constexpr int kRoundMs = 1000;

}  // namespace

// Goes from the bridge instance m_parentInst to its parent hub, opens it and tries ports 1 up to
// the reported count, skipping empty ports and hubs, until a port's USB device is the bridge.
// Stores m_hubInst and m_nHubPort only on that match; a failed connection query ends the search
// with 0.
BOOL MPTestOperation::GetHubPortInfo() {
  const wchar_t* where = L"MPTestOperation::GetHubPortInfo";
  DEVINST hub = 0;
  const CONFIGRET parent = CM_Get_Parent(&hub, m_pSsd->m_parentInst, 0);
  if (parent != CR_SUCCESS) {
    DebugPrint(L"%s -> [DUT %d] CM_Get_Parent for bridge fail: %u\n", where, m_nDut, parent);
    return 0;
  }
  const UsbHubHandle handle(hub);
  if (!handle.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open hub fail: %u\n", where, m_nDut, hub);
    return 0;
  }
  int ports = 0;
  if (!DeviceOperation::GetHubPortCount(handle.Get(), &ports)) {
    DebugPrint(L"%s -> [DUT %d] Get hub port count fail\n", where, m_nDut);
  }
  for (int port = 1; port <= ports; ++port) {
    BOOL connected = FALSE;
    BOOL isHub = FALSE;
    if (!DeviceOperation::GetHubConnectionInfo(handle.Get(), static_cast<ULONG>(port), &connected,
                                               &isHub)) {
      DebugPrint(L"%s -> [DUT %d] Get hub port connection info fail\n", where, m_nDut);
      break;
    }
    if (!connected || isHub) continue;
    DEVINST device = 0;
    if (!DeviceOperation::GetHubDownPortDeviceInst(&GUID_DEVINTERFACE_USB_DEVICE, hub,
                                                   static_cast<ULONG>(port), &device)) {
      DebugPrint(L"%s -> [DUT %d] Port num: %d, get down port dev inst fail\n", where, m_nDut,
                 port);
      continue;
    }
    if (device != m_pSsd->m_parentInst) continue;
    m_pSsd->m_hubInst = hub;
    m_pSsd->m_nHubPort = port;
    DebugPrint(L"%s -> [DUT %d] Get hub port info, HubInst: %u, HubPort: %d, USBBridgeInst: %u\n",
               where, m_nDut, hub, port, device);
    return 1;
  }
  return 0;
}

// Returns 0 for each failure as well as for an empty port or a hub, so callers read 0 as no bridge
// yet; the device lookup uses m_hubInst, and the connection query uses the open handle.
DEVINST MPTestOperation::BridgeOnHubPort(HANDLE hub, ULONG port, const wchar_t* where) {
  BOOL connected = FALSE;
  BOOL isHub = FALSE;
  if (!DeviceOperation::GetHubConnectionInfo(hub, port, &connected, &isHub)) {
    DebugPrint(L"%s -> [DUT %d] Get hub port connection info fail\n", where, m_nDut);
    return 0;
  }
  if (!connected) {
    DebugPrint(L"%s -> [DUT %d] No device connected\n", where, m_nDut);
    return 0;
  }
  if (isHub) {
    DebugPrint(L"%s -> [DUT %d] Get hub connected\n", where, m_nDut);
    return 0;
  }
  DEVINST bridge = 0;
  if (!DeviceOperation::GetHubDownPortDeviceInst(&GUID_DEVINTERFACE_USB_DEVICE, m_pSsd->m_hubInst,
                                                 port, &bridge)) {
    DebugPrint(L"%s -> [DUT %d] Port num: %d, get bridge dev inst fail\n", where, m_nDut, port);
    return 0;
  }
  return bridge;
}

// Replaces m_parentInst with the bridge now found on the port before reading its children. With
// anyChild the first child is taken, otherwise the first one IsQxDisk accepts; *bridge may be
// nonzero when 0 is returned.
DEVINST MPTestOperation::DiskBehindBridge(HANDLE hub, ULONG port, const wchar_t* where,
                                          bool anyChild, DEVINST* bridge) {
  *bridge = BridgeOnHubPort(hub, port, where);
  if (*bridge == 0) return 0;
  m_pSsd->m_parentInst = *bridge;
  CArray<DEVINST, DEVINST> children;
  (void)GetAllChildDevice(*bridge, children);
  for (INT_PTR i = 0; i < children.GetSize(); ++i) {
    if (anyChild || IsQxDisk(children[i])) return children[i];
  }
  return 0;
}

BOOL MPTestOperation::AwaitDiskOnHubPort(
    const wchar_t* where, bool anyChild,
    const std::function<bool(DEVINST bridge, DEVINST disk, int round, int rounds)>& take) {
  const UsbHubHandle handle(m_pSsd->m_hubInst);
  if (!handle.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open hub fail: %u\n", where, m_nDut, m_pSsd->m_hubInst);
    return 0;
  }
  // The bridge takes longer than a drive on its own: twice the reboot time.
  const int rounds = m_nRebootTimeout * 2 / kRoundMs;
  const ULONG port = static_cast<ULONG>(m_pSsd->m_nHubPort);
  for (int round = 1; round <= rounds; ++round) {
    Sleep(kRoundMs);
    DEVINST bridge = 0;
    const DEVINST disk = DiskBehindBridge(handle.Get(), port, where, anyChild, &bridge);
    // take sees every round, including rounds with no bridge or disk, and decides when to stop;
    // the first accepted round binds the disk and returns BindFoundDrive's result.
    if (!take(bridge, disk, round, rounds)) continue;
    DebugPrint(L"%s -> [DUT %d] Get ata device, Port: %d, USBSataBridgeInst: %u, ATADiskInst: %u\n",
               where, m_nDut, port, bridge, disk);
    return BindFoundDrive(disk, where);
  }
  DebugPrint(L"%s -> [DUT %d] Scan device timeout\n", where, m_nDut);
  return 0;
}

// Accepts the first round that finds a disk; behind a bound bridge any child counts.
BOOL MPTestOperation::RescanDeviceWithUsbSataBridge() {
  return AwaitDiskOnHubPort(L"MPTestOperation::RescanDeviceWithUsbSataBridge", m_bWithBridge != 0,
                            [](DEVINST, DEVINST disk, int, int) { return disk != 0; });
}
