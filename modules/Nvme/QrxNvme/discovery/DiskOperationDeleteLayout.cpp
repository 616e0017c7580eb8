// DiskOperation (program only): deleting a disk's partition layout so that a
// drive can be prepared afresh. The system disk is never touched.
#include <ntdddisk.h>

#include "common/DeviceLog.h"
#include "discovery/DiskOperation.h"

int DiskOperation::DeleteDiskLayout(int diskNumber) {
  if (diskNumber == GetSystemDiskNum()) {
    QRX_LOG(L"disk number invalid......\n");
    return 0;
  }
  CString path;
  path.Format(L"\\\\.\\PhysicalDrive%d", diskNumber);
  HANDLE disk = CreateFileW(path.GetString(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (disk == INVALID_HANDLE_VALUE) {
    QRX_LOG(L"CreateFile() Error: %ld\n", GetLastError());
    return 0;
  }
  int deleted = 0;
  DWORD returned = 0;
  if (!DeviceIoControl(disk, IOCTL_DISK_DELETE_DRIVE_LAYOUT, nullptr, 0, nullptr, 0, &returned,
                       nullptr)) {
    QRX_LOG(L"IOCTL_DISK_DELETE_DRIVE_LAYOUT Error: %ld\n", GetLastError());
  } else if (!DeviceIoControl(disk, IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &returned,
                              nullptr)) {
    // Windows rereads the now empty disk only after this.
    QRX_LOG(L"IOCTL_DISK_UPDATE_PROPERTIES Error: %ld\n", GetLastError());
  } else {
    deleted = 1;
  }
  CloseHandle(disk);
  return deleted;
}
