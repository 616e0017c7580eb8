// NvmeSSD: the opens (controller, first controller, Intel RST disk, USB
// disk, first disk). Every open releases what the object holds, bridge
// handle included, before it resets the object.
#include <winioctl.h>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"

namespace {

// Opens an NVMe drive by one of three routes and records what it finds in the NvmeSSD members: a
// storage-port controller with its child disk and parent, an Intel RST disk with its SCSI adapter,
// or a USB disk behind a bridge. Each route first calls ReleaseHandles if handles are held, then
// ClearState, and only then fills in new handles, paths and numbers. OpenFirstController and
// OpenDisk scan for candidates and pass element 0 of the list to the matching open. The USB route
// can keep a disk open across Close, governed by m_closeEnable.
constexpr int kUsbOpenAttempts = 2;
// A sleep also follows the last failed attempt, so two failures cost about 1000 ms before
// OpenUsbDisk gives up.
constexpr DWORD kUsbOpenRetryMs = 500;

// Converts the int bus, device and function numbers to DWORD and leaves all three outputs
// untouched when the lookup fails.
bool ReadBdf(DEVINST device, DWORD& bus, DWORD& deviceNumber, DWORD& function) {
  int b = 0;
  int d = 0;
  int f = 0;
  if (!DeviceOperation::GetBDFNumByDevInst(device, b, d, f)) return false;
  bus = static_cast<DWORD>(b);
  deviceNumber = static_cast<DWORD>(d);
  function = static_cast<DWORD>(f);
  return true;
}

}  // namespace

// Returns 1 only when the controller handle, its path, its own BDF and its parent's BDF are all
// obtained. The child disk is optional: when it is missing or cannot be opened, the method only
// logs.
int NvmeSSD::OpenController(DEVINST controller) {
  if (m_controllerHandle != INVALID_HANDLE_VALUE || m_diskHandle != INVALID_HANDLE_VALUE ||
      !m_bridgeHandle.is_invalid()) {
    ReleaseHandles();
    QRX_LOG(L"The nvme device is already open!");
  }
  ClearState();
  m_controllerDevInst = controller;
  m_controllerHandle = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_STORAGEPORT, controller);
  if (m_controllerHandle == INVALID_HANDLE_VALUE) return 0;

  // A failed service-name lookup is not fatal and leaves m_inbox and m_serviceKnown as ClearState
  // set them.
  if (DeviceOperation::GetDevPropertyStr(controller, SPDRP_SERVICE, m_serviceName)) {
    m_inbox = IsInboxDriver(m_serviceName) ? 1 : 0;
    m_serviceKnown = 1;
  }
  if (!DeviceOperation::GetDevPathForCreatefile(controller, &GUID_DEVINTERFACE_STORAGEPORT,
                                                m_controllerPath) ||
      !ReadBdf(controller, m_controllerBus, m_controllerDevice, m_controllerFunction)) {
    Close();
    return 0;
  }

  DEVINST disk = 0;
  // Only the first child of the controller is taken as its disk.
  if (CM_Get_Child(&disk, controller, 0) == CR_SUCCESS) {
    m_diskDevInst = disk;
    m_diskHandle = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, disk);
    if (m_diskHandle == INVALID_HANDLE_VALUE) {
      QRX_LOG(L"Open nvme disk fail!\n");
    } else {
      (void)DeviceOperation::GetDevPathForCreatefile(disk, &GUID_DEVINTERFACE_DISK, m_diskPath);
    }
  } else {
    QRX_LOG(L"No nvme disk attach with the controller!\n");
  }

  DEVINST parent = 0;
  const CONFIGRET parentResult = CM_Get_Parent(&parent, controller, 0);
  if (parentResult != CR_SUCCESS) QRX_LOG(L"CM_Get_Parent fail: %u\n", parentResult);
  // A missing parent or an unreadable parent BDF fails the whole open, even when the controller
  // and disk handles are already valid.
  if (parentResult != CR_SUCCESS ||
      !ReadBdf(parent, m_parentBus, m_parentDevice, m_parentFunction)) {
    Close();
    return 0;
  }
  m_parentDevInst = parent;
  return 1;
}

int NvmeSSD::OpenFirstController() {
  DevInstList controllers;
  if (!ScanControllers(controllers, 0)) return 0;
  return OpenController(controllers[0]);
}

int NvmeSSD::OpenIrstDisk(DEVINST disk) {
  if (m_controllerHandle != INVALID_HANDLE_VALUE || m_diskHandle != INVALID_HANDLE_VALUE ||
      !m_bridgeHandle.is_invalid()) {
    ReleaseHandles();
    QRX_LOG(L"The nvme device is already open!\n");
  }
  ClearState();
  m_diskDevInst = disk;

  // Without the disk number and its SCSI address the adapter is unknown:
  // refuse rather than open adapter 0.
  const int diskNumber = DiskOperation::GetDiskNum(disk);
  if (diskNumber < 0) {
    QRX_LOG(L"Get nvme disk number fail!\n");
    return 0;
  }
  CString drivePath;
  // Disk number 3 gives \\.\PhysicalDrive3, and SCSI port 2 later gives \\.\Scsi2: for the
  // adapter.
  drivePath.Format(L"\\\\.\\PhysicalDrive%d", diskNumber);
  BYTE port = 0;
  BYTE pathId = 0;
  BYTE target = 0;
  BYTE lun = 0;
  if (!DeviceOperation::GetScsiAddress(drivePath.GetString(), port, pathId, target, lun)) {
    QRX_LOG(L"Get nvme disk scsi address fail!\n");
    return 0;
  }
  CString adapterPath;
  adapterPath.Format(L"\\\\.\\Scsi%d:", port);

  m_diskHandle = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, disk);
  if (m_diskHandle == INVALID_HANDLE_VALUE) {
    QRX_LOG(L"Open nvme disk fail!\n");
    return 0;
  }
  // The controller handle for RST is the SCSI adapter opened by name, not a storage-port
  // interface.
  m_controllerHandle =
      CreateFileW(adapterPath.GetString(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (m_controllerHandle == INVALID_HANDLE_VALUE) {
    QRX_LOG(L"Open nvme controller fail!\n");
    return 0;
  }
  // The path id is kept because the adapter is shared and addresses more than this disk.
  m_scsiPathId = pathId;
  m_inbox = 0;
  m_serviceKnown = 1;
  (void)DeviceOperation::GetDevPathForCreatefile(disk, &GUID_DEVINTERFACE_DISK, m_diskPath);
  return 1;
}

int NvmeSSD::OpenUsbDisk(DEVINST disk) {
  // With m_closeEnable at 0 and a disk open, the same disk with a held bridge returns 1 without
  // reopening, and any other case releases the handles first.
  if (m_closeEnable == 0 && m_diskHandle != INVALID_HANDLE_VALUE) {
    // A JMicron or maker's-bridge disk stays open across Close; only the
    // same disk counts as already open, and a maker's bridge only while its
    // handle is (a bridge restart closes it and the disk re-enumerates).
    const bool bridgeHeld = m_asmedia == 1 || m_jmicron == 1 || !m_bridgeHandle.is_invalid();
    if (m_diskDevInst == disk && bridgeHeld) {
      QRX_LOG(L"The usb device already open!\n");
      return 1;
    }
    ReleaseHandles();
  }
  if (m_closeEnable == 1 &&
      (m_diskHandle != INVALID_HANDLE_VALUE || m_controllerHandle != INVALID_HANDLE_VALUE ||
       !m_bridgeHandle.is_invalid())) {
    ReleaseHandles();
  }
  ClearState();
  m_diskDevInst = disk;

  // attemptsLeft is 2 on the first try and 1 on the second, so the later log shows which try
  // succeeded.
  int attemptsLeft = kUsbOpenAttempts;
  for (; attemptsLeft > 0; --attemptsLeft) {
    QRX_LOG(L"Open nvme disk %d %d\n", attemptsLeft, disk);
    m_diskHandle = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, disk);
    if (m_diskHandle != INVALID_HANDLE_VALUE) break;
    Sleep(kUsbOpenRetryMs);
  }
  if (m_diskHandle == INVALID_HANDLE_VALUE) {
    QRX_LOG(L"Open nvme disk fail!\n");
    return 0;
  }
  QRX_LOG(L"Open nvme disk end %d %d\n", attemptsLeft, disk);
  (void)DeviceOperation::GetDevPathForCreatefile(disk, &GUID_DEVINTERFACE_DISK, m_diskPath);
  QRX_LOG(L"Open nvme disk end2 %d %d\n", attemptsLeft, disk);

  // The bridge type is checked in order: AS, then JM, then the maker's bridge. AS sets
  // m_closeEnable to 1 and JM sets it to 0.
  if (UsbIsAsDisk(disk)) {
    QRX_LOG(L"AS nvme disk\n");
    m_asmedia = 1;
    m_jmicron = 0;
    m_closeEnable = 1;
    return 1;
  }
  if (UsbIsJmDisk(disk)) {
    QRX_LOG(L"JM nvme disk\n");
    m_asmedia = 0;
    m_jmicron = 1;
    m_closeEnable = 0;
    return 1;
  }
  QRX_LOG(L"QKV nvme disk\n");
  m_asmedia = 0;
  m_jmicron = 0;
  (void)DeviceOperation::GetDevPathForCreatefile(disk, &GUID_DEVINTERFACE_DISK, m_diskPath);
  QRX_LOG(L"Test 1 before open\n");
  // The bridge opens by the disk's interface path, narrowed to a char string.
  const CStringA bridgePath(m_diskPath);
  (void)m_bridgeHandle.open(std::string(bridgePath.GetString()));
  QRX_LOG(L"Test 2 after open\n");
  // If the bridge cannot open, m_closeEnable goes back to 1 so that a later Close releases the
  // disk.
  if (m_bridgeHandle.is_invalid()) {
    m_closeEnable = 1;
    return 0;
  }
  m_closeEnable = 0;
  return 1;
}

// USB disks are tried first, and RST disks are scanned only when no USB disk is found.
int NvmeSSD::OpenDisk() {
  DevInstList usbDisks;
  if (ScanUsbDisks(usbDisks, 1)) return OpenUsbDisk(usbDisks[0]);
  DevInstList irstDisks;
  if (ScanIrstDisks(irstDisks, 0)) return OpenIrstDisk(irstDisks[0]);
  return 0;
}
