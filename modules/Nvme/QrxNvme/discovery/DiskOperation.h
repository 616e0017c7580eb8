// DiskOperation: disk numbers, the system disk, partitions and drive letters,
// the drive layout, and opening a disk by device, path or number. No data
// members; every operation is static.
#pragma once

#include <afxstr.h>
#include <cfgmgr32.h>
#include <windows.h>
#include <winioctl.h>

#include "common/BuildRevision.h"

class DiskOperation {
 public:
  DiskOperation() = default;
  ~DiskOperation() = default;

  static int GetSystemDiskNum();
  static int GetDiskNum(DEVINST disk);
  static int GetDiskNum(WCHAR driveLetter);
  static bool GetPartitionLocation(WCHAR driveLetter, int& diskNumber, int& partitionNumber);
  // driveIndex counts from A = 0; only C to Z are examined.
  static bool GetPartitionDriveLetter(int diskNumber, BYTE partitionNumber, int& driveIndex);
  static bool IsSystemDisk(DEVINST disk);
#if QRX_PROGRAM_REVISION
  static bool GetDiskLayout(DEVINST disk, void* layout, DWORD size);
  // Empties the partition table of a disk other than the system disk; 1 done.
  static int DeleteDiskLayout(int diskNumber);
#else
  // Copies the first `size` bytes of the layout; refuses a size above 5000.
  static bool GetDiskLayout(HANDLE disk, void* layout, DWORD size);
#endif

  static HANDLE OpenDevice(CString path);
  static HANDLE OpenDisk(DEVINST disk);
  static HANDLE OpenDiskByNum(UINT diskNumber);
};

// IOCTL_STORAGE_GET_DEVICE_NUMBER on an open device, logged as "%s -> %d %d %d"
// on success and with the system error on failure; `name` is the caller's
// qualified name.
[[nodiscard]] bool QueryStorageDeviceNumber(const wchar_t* name, HANDLE device,
                                            STORAGE_DEVICE_NUMBER& number);
