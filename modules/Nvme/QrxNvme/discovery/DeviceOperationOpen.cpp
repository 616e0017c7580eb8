// DeviceOperation: opening a device by its interface class and reading its
// disk number.
#include <winioctl.h>

#include "common/DeviceLog.h"
#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"

// Returns INVALID_HANDLE_VALUE both when no interface path is found and when CreateFileW fails;
// any other handle belongs to the caller, who must close it.
HANDLE DeviceOperation::OpenDevice(const GUID* interfaceClass, DEVINST device) {
  constexpr const wchar_t* kName = L"DeviceOperation::OpenDevice";
  CString path;
  if (!GetDevPathForCreatefile(device, interfaceClass, path)) return INVALID_HANDLE_VALUE;
  if constexpr (kProgramRevision) {
    QRX_LOG(L"%s -> disk path: %s\n", kName, path.GetString());
  } else {
    QRX_LOG(L"%s -> Device path: %s\n", kName, path.GetString());
  }
  // Read-write access with read-write sharing, so the open can succeed while other handles hold
  // the device open for reading or writing.
  HANDLE handle =
      CreateFileW(path.GetString(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if constexpr (kProgramRevision) {
      QRX_LOG(L"%s -> Open Card Fail, Getlasterror: %d!\n", kName, GetLastError());
    } else {
      QRX_LOG(L"%s -> Open device Fail, Getlasterror: %d!\n", kName, GetLastError());
    }
  }
  return handle;
}

// -1 covers both a failed open and a failed number query.
int DeviceOperation::GetDiskNum(DEVINST device, const GUID* interfaceClass) {
  HANDLE handle = OpenDevice(interfaceClass, device);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  STORAGE_DEVICE_NUMBER number;
  const bool ok = QueryStorageDeviceNumber(L"DeviceOperation::GetDiskNum", handle, number);
  // Closed before the result is checked, so neither outcome leaks the handle.
  CloseHandle(handle);
  return ok ? static_cast<int>(number.DeviceNumber) : -1;
}
