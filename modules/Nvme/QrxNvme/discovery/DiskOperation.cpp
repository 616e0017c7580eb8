// DiskOperation: how a device, a drive letter or a partition ties into the
// storage stack.
#include "discovery/DiskOperation.h"

#include <ntdddisk.h>

#include <cstring>
#include <memory>
#include <new>

#include "common/DeviceLog.h"
#include "discovery/DeviceOperation.h"

namespace {

// Layouts are read into a fixed buffer of this many bytes. Callers get at most this many bytes
// back.
constexpr DWORD kLayoutBufferSize = 5000;
constexpr UINT kSystemDirectoryChars = 500;

// The program build reports a failed open as "Card"; the other build says "disk".
constexpr const wchar_t* kOpenDiskFailure = kProgramRevision
                                                ? L"%s -> Open Card Fail, Getlasterror: %d!\n"
                                                : L"%s -> Open disk Fail, Getlasterror: %d!\n";

// Read and write sharing lets other openers keep the device open at the same time.
HANDLE OpenForReadWrite(const wchar_t* path) {
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

CString VolumePath(WCHAR driveLetter) {
  CString path;
  // Drive letter 'C' gives \\.\C:, which is the volume, not the physical disk.
  path.Format(L"\\\\.\\%c:", driveLetter);
  return path;
}

// Opens the volume of a drive letter and reads its storage device number.
bool VolumeDeviceNumber(const wchar_t* name, WCHAR driveLetter, STORAGE_DEVICE_NUMBER& number) {
  HANDLE volume = DiskOperation::OpenDevice(VolumePath(driveLetter));
  if (volume == INVALID_HANDLE_VALUE) return false;
  // For a volume, the answer carries both the disk number and the partition number of the
  // partition behind the letter.
  const bool ok = QueryStorageDeviceNumber(name, volume, number);
  CloseHandle(volume);
  return ok;
}

bool ReadLayout(HANDLE disk, void* layout, DWORD size) {
  constexpr const wchar_t* kName = L"DiskOperation::GetDiskLayout";
  // A size above 5000, or a null layout with a nonzero size, is refused before the disk is
  // touched. A size of 0 only tests that the layout can be read.
  if (size > kLayoutBufferSize || (size > 0 && layout == nullptr)) {
    QRX_LOG(L"%s -> Refused: layout size %lu above %lu\n", kName, size, kLayoutBufferSize);
    return false;
  }
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kLayoutBufferSize]());
  if (!buffer) return false;
  DWORD returned = 0;
  if (!DeviceIoControl(disk, IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.get(),
                       kLayoutBufferSize, &returned, nullptr)) {
    QRX_LOG(L"%s -> IOCTL_DISK_GET_DRIVE_LAYOUT_EX Error: %ld\n", kName, GetLastError());
    return false;
  }
  // Only the first `size` bytes of the 5000-byte result are copied to the caller.
  if (size > 0) std::memcpy(layout, buffer.get(), size);
  return true;
}

}  // namespace

bool QueryStorageDeviceNumber(const wchar_t* name, HANDLE device, STORAGE_DEVICE_NUMBER& number) {
  // The number is cleared first, so a failed query leaves zeros in it.
  number = {};
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                       &returned, nullptr)) {
    QRX_LOG(L"%s -> IOCTL_STORAGE_GET_DEVICE_NUMBER Error: %ld\n", name, GetLastError());
    return false;
  }
  QRX_LOG(L"%s -> %d %d %d\n", name, number.DeviceType, number.DeviceNumber,
          number.PartitionNumber);
  return true;
}

HANDLE DiskOperation::OpenDevice(CString path) {
  HANDLE handle = OpenForReadWrite(path.GetString());
  if (handle == INVALID_HANDLE_VALUE) {
    QRX_LOG(L"%s -> Open disk Fail, Getlasterror: %d!\n", L"DiskOperation::OpenDevice",
            GetLastError());
  }
  return handle;
}

HANDLE DiskOperation::OpenDisk(DEVINST disk) {
  constexpr const wchar_t* kName = L"DiskOperation::OpenDisk";
  CString path;
  // When no interface path is found, INVALID_HANDLE_VALUE is returned without a log line.
  if (!DeviceOperation::GetDevPathForCreatefile(disk, &GUID_DEVINTERFACE_DISK, path))
    return INVALID_HANDLE_VALUE;
  QRX_LOG(L"%s -> disk path: %s\n", kName, path.GetString());
  HANDLE handle = OpenForReadWrite(path.GetString());
  if (handle == INVALID_HANDLE_VALUE) QRX_LOG(kOpenDiskFailure, kName, GetLastError());
  return handle;
}

HANDLE DiskOperation::OpenDiskByNum(UINT diskNumber) {
  constexpr const wchar_t* kName = L"DiskOperation::OpenDiskByNum";
  CString path;
  // Disk number 2 gives \\.\PhysicalDrive2.
  path.Format(L"\\\\.\\PhysicalDrive%u", diskNumber);
  QRX_LOG(L"%s -> disk path: %s\n", kName, path.GetString());
  HANDLE handle = OpenForReadWrite(path.GetString());
  if (handle == INVALID_HANDLE_VALUE) QRX_LOG(kOpenDiskFailure, kName, GetLastError());
  return handle;
}

int DiskOperation::GetDiskNum(DEVINST disk) {
  HANDLE handle = OpenDisk(disk);
  // -1 stands for either a failed open or a failed query, and the handle is closed in both cases.
  if (handle == INVALID_HANDLE_VALUE) return -1;
  STORAGE_DEVICE_NUMBER number;
  const bool ok = QueryStorageDeviceNumber(L"DiskOperation::GetDiskNum", handle, number);
  CloseHandle(handle);
  return ok ? static_cast<int>(number.DeviceNumber) : -1;
}

int DiskOperation::GetDiskNum(WCHAR driveLetter) {
  STORAGE_DEVICE_NUMBER number;
  if (!VolumeDeviceNumber(L"DiskOperation::GetDiskNum", driveLetter, number)) return -1;
  // DeviceNumber is the physical disk that holds the letter's volume.
  return static_cast<int>(number.DeviceNumber);
}

bool DiskOperation::GetPartitionLocation(WCHAR driveLetter, int& diskNumber, int& partitionNumber) {
  STORAGE_DEVICE_NUMBER number;
  if (!VolumeDeviceNumber(L"DiskOperation::GetPartitionLocation", driveLetter, number))
    return false;
  diskNumber = static_cast<int>(number.DeviceNumber);
  partitionNumber = static_cast<int>(number.PartitionNumber);
  return true;
}

int DiskOperation::GetSystemDiskNum() {
  WCHAR directory[kSystemDirectoryChars] = {};
  if (GetSystemDirectoryW(directory, kSystemDirectoryChars) == 0) {
    if constexpr (kProgramRevision) {
      QRX_LOG(L"GetSystemDiskNum() Error: %ld\n", GetLastError());
    } else {
      QRX_LOG(L"%s -> GetSystemDiskNum() Error: %ld\n", L"DiskOperation::GetSystemDiskNum",
              GetLastError());
    }
    return -1;
  }
  // The first character of the system directory is its drive letter, so "C:\Windows\system32"
  // leads to GetDiskNum('C').
  return GetDiskNum(directory[0]);
}

bool DiskOperation::IsSystemDisk(DEVINST disk) {
  const int bootDiskNumber = GetSystemDiskNum();
  const int diskNumber = GetDiskNum(disk);
  QRX_LOG(L"%s -> bootDiskNum: %d, diskNum: %d\n", L"DiskOperation::IsSystemDisk", bootDiskNumber,
          diskNumber);
  // When both lookups fail, -1 equals -1 and the disk counts as the system disk. The scans then
  // skip it.
  return bootDiskNumber == diskNumber;
}

bool DiskOperation::GetPartitionDriveLetter(int diskNumber, BYTE partitionNumber, int& driveIndex) {
  const DWORD drives = GetLogicalDrives();
  if (drives == 0) return false;
  // Bit n of the mask is drive letter 'A' + n. Indexes 2 to 25 cover C through Z, so A and B are
  // never checked.
  for (int index = 2; index <= 25; ++index) {
    if ((drives & (1u << index)) == 0) continue;
    const WCHAR letter = static_cast<WCHAR>(L'A' + index);
    int foundDisk = 0;
    int foundPartition = 0;
    // For disk 1, partition 2 found on letter E, driveIndex becomes 4. Out-parameters are compared
    // only when the location lookup succeeds.
    if (GetPartitionLocation(letter, foundDisk, foundPartition) && foundDisk == diskNumber &&
        foundPartition == partitionNumber) {
      driveIndex = index;
      return true;
    }
    QRX_LOG(L"%s -> driveLetter: %c, diskIndex: %u, partitionIndex: %u\n",
            L"DiskOperation::GetPartitionDriveLetter", letter, foundDisk, foundPartition);
  }
  // When no letter matches, the result is false and driveIndex is left unchanged.
  return false;
}

#if QRX_PROGRAM_REVISION
// This version opens the disk from its device instance and closes it after reading. The other
// version reads through the caller's handle and leaves it open.
bool DiskOperation::GetDiskLayout(DEVINST disk, void* layout, DWORD size) {
  HANDLE handle = OpenDisk(disk);
  if (handle == INVALID_HANDLE_VALUE) {
    QRX_LOG(L"CreateFile() Error: %ld\n", GetLastError());
    return false;
  }
  const bool ok = ReadLayout(handle, layout, size);
  CloseHandle(handle);
  return ok;
}
#else
bool DiskOperation::GetDiskLayout(HANDLE disk, void* layout, DWORD size) {
  return ReadLayout(disk, layout, size);
}
#endif
