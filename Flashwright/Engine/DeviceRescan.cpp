// Finding the drive again after a reset: it comes back on the bus as a new
// device node, either as the child of its parent or on its SATA port under
// the AHCI controller. The facade is then bound to the new node in place.
#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "QrxSSD.h"
#include "discovery/DeviceOperation.h"

namespace {

// With m_nRebootTimeout at 30000 this gives 15 direct rounds and 30 SATA rounds; a timeout shorter
// than one round gives zero rounds and an immediate timeout.
constexpr int kDirectRoundMs = 2000;
constexpr int kSataRoundMs = 1000;

}  // namespace

// Appends to children without clearing it: first the first child, then each sibling in turn until
// CM_Get_Sibling fails. When the parent has no child it returns 0 and adds nothing.
BOOL MPTestOperation::GetAllChildDevice(DEVINST parent, CArray<DEVINST, DEVINST>& children) {
  const wchar_t* where = L"MPTestOperation::GetAllChildDevice";
  DEVINST child = 0;
  const CONFIGRET result = CM_Get_Child(&child, parent, 0);
  if (result != CR_SUCCESS) {
    DebugPrint(L"%s -> [DUT %d] Get child device inst for %d fail, ret: %d\n", where, m_nDut,
               parent, result);
    return 0;
  }
  const DEVINST first = child;
  children.Add(child);
  DEVINST sibling = 0;
  while (CM_Get_Sibling(&sibling, child, 0) == CR_SUCCESS) {
    DebugPrint(L"%s -> [DUT %d] Get child device: %d\n", where, m_nDut, sibling);
    children.Add(sibling);
    child = sibling;
  }
  DebugPrint(L"%s -> [DUT %d] -> Get child device for %u, %u\n", where, m_nDut, parent, first);
  return 1;
}

BOOL MPTestOperation::BindFoundDrive(DEVINST device, const wchar_t* where) {
  // Re-initialises the same facade with its own slot and interface and the new device node;
  // binding succeeds only if the controller info can be read through it.
  m_pSsd->init(m_pSsd->m_nSlot, device, m_pSsd->m_nInterface);
  if (!m_pSsd->GetControllerInfo()) {
    DebugPrint(L"%s -> [DUT %d] Get controller info fail\n", where, m_nDut);
    return 0;
  }
  return 1;
}

BOOL MPTestOperation::RescanDevice() {
  return RescanFirstChild(L"MPTestOperation::RescanDevice", false);
}

// A failed bus rescan ends the wait at once with no retry; dutInRescanFail changes only the log
// line.
BOOL MPTestOperation::RescanFirstChild(const wchar_t* where, bool dutInRescanFail) {
  const int rounds = m_nRebootTimeout / kDirectRoundMs;
  for (int round = 0; round < rounds; ++round) {
    if (!DeviceOperation::RescanDevices()) {
      if (dutInRescanFail) {
        DebugPrint(L"%s [DUT %d] Rescan device fail\n", where, m_nDut);
      } else {
        DebugPrint(L"%s Rescan device fail\n", where);
      }
      return 0;
    }
    DEVINST child = 0;
    const CONFIGRET result = CM_Get_Child(&child, m_pSsd->m_parentInst, 0);
    // The first child found is bound, and a failed bind is returned as is rather than retried in
    // the next round.
    if (result == CR_SUCCESS) return BindFoundDrive(child, where);
    DebugPrint(L"%s -> [DUT %d] Get child device inst fail, ret: %d\n", where, m_nDut, result);
    Sleep(kDirectRoundMs);
  }
  DebugPrint(L"%s -> [DUT %d] Scan device timeout\n", where, m_nDut);
  return 0;
}

// A port matches only when its bus address and, compared case-insensitively, its location both
// equal those saved for the drive. Then either the port node is itself the disk, or one of its
// children whose address equals the saved device address is.
BOOL MPTestOperation::IsDeviceInSataPort(DEVINST candidate, DEVINST* disk) {
  const wchar_t* where = L"MPTestOperation::IsDeviceInSataPort";
  DWORD address = 0;
  if (!DeviceOperation::GetDevPropertyDWORD(candidate, SPDRP_ADDRESS, address)) {
    DebugPrint(L"%s -> [DUT %d] Get device address fail\n", where, m_nDut);
    return 0;
  }
  DebugPrint(L"%s -> [DUT %d] Get device addr: 0x%08x\n", where, m_nDut, address);
  if (address != m_pSsd->m_dwPortAddress) return 0;
  CString location;
  (void)DeviceOperation::GetDevPropertyStr(candidate, SPDRP_LOCATION_INFORMATION, location);
  DebugPrint(L"%s -> [DUT %d] Get device location: %s\n", where, m_nDut, location.GetString());
  if (location.CompareNoCase(m_pSsd->m_strPortLocation) != 0) return 0;
  if (DeviceOperation::IsDiskDevice(candidate) && IsQxDisk(candidate)) {
    DebugPrint(L"%s -> [DUT %d] Disk in ahci port direct, DiskInst: %u, addr: 0x%08x\n", where,
               m_nDut, candidate, address);
    *disk = candidate;
    return 1;
  }
  CArray<DEVINST, DEVINST> children;
  (void)GetAllChildDevice(candidate, children);
  for (INT_PTR i = 0; i < children.GetSize(); ++i) {
    DWORD childAddress = 0;
    if (!DeviceOperation::GetDevPropertyDWORD(children[i], SPDRP_ADDRESS, childAddress)) {
      DebugPrint(L"%s -> [DUT %d] Get device address fail\n", where, m_nDut);
      continue;
    }
    if (childAddress != m_pSsd->m_dwDeviceAddress) continue;
    DebugPrint(L"%s -> [DUT %d] Disk in ATA Channel, DiskInst: %u, PortInst: %u, addr: 0x%08x\n",
               where, m_nDut, children[i], candidate, childAddress);
    *disk = children[i];
    return 1;
  }
  return 0;
}

BOOL MPTestOperation::RescanDeviceWithSataPort() {
  const wchar_t* where = L"MPTestOperation::RescanDeviceWithSataPort";
  // Here the rescan's result is ignored and each round waits a second before listing the AHCI
  // controller's children, so every round lasts at least one second.
  const int rounds = m_nRebootTimeout / kSataRoundMs;
  for (int round = 0; round < rounds; ++round) {
    (void)DeviceOperation::RescanDevices();
    Sleep(kSataRoundMs);
    CArray<DEVINST, DEVINST> ports;
    (void)GetAllChildDevice(m_pSsd->m_ahciInst, ports);
    for (INT_PTR i = 0; i < ports.GetSize(); ++i) {
      DEVINST disk = 0;
      // The first matching port ends the search; its bind result is returned without further
      // rounds.
      if (IsDeviceInSataPort(ports[i], &disk)) return BindFoundDrive(disk, where);
    }
  }
  DebugPrint(L"%s -> [DUT %d] Scan device timeout\n", where, m_nDut);
  return 0;
}
