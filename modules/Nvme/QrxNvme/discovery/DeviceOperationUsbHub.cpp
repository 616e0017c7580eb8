// DeviceOperation (program only): a USB hub's ports, what is connected to
// each, the driver key of a port's device and the device instance behind a
// port.
#include <usbioctl.h>
#include <usbiodef.h>

#include <cstring>
#include <memory>
#include <new>

#include "common/DeviceLog.h"
#include "discovery/DeviceInfoSetScope.h"
#include "discovery/DeviceOperation.h"

namespace {

// USB_NODE_CONNECTION_INFORMATION with room for 30 pipes.
constexpr DWORD kConnectionInfoBytes =
    sizeof(USB_NODE_CONNECTION_INFORMATION) + 30 * sizeof(USB_PIPE_INFO);
// The first driver-key request uses a buffer of this size only to learn ActualLength.
constexpr DWORD kDriverKeyHeader = sizeof(USB_NODE_CONNECTION_DRIVERKEY_NAME);
constexpr size_t kDriverKeyNameAt = offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, DriverKeyName);

// The buffer is zero-filled. Allocation failure gives null rather than an exception.
std::unique_ptr<BYTE[]> Allocate(size_t bytes) {
  return std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[bytes]());
}

// The number of downstream ports from IOCTL_USB_GET_NODE_INFORMATION; `name`
// is the caller's qualified name.
BOOL QueryPortCount(const wchar_t* name, HANDLE hub, int* portCount) {
  // Both INVALID_HANDLE_VALUE and null are rejected before any I/O.
  if (hub == INVALID_HANDLE_VALUE || hub == nullptr) {
    QRX_LOG(L"%s -> Open hub first\n", name);
    return FALSE;
  }
  std::unique_ptr<BYTE[]> buffer = Allocate(sizeof(USB_NODE_INFORMATION));
  if (!buffer) {
    QRX_LOG(L"%s -> System error, malloc fail\n", name);
    return FALSE;
  }
  DWORD returned = 0;
  if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, buffer.get(),
                       sizeof(USB_NODE_INFORMATION), buffer.get(), sizeof(USB_NODE_INFORMATION),
                       &returned, nullptr)) {
    QRX_LOG(L"%s -> DeviceIoControl IOCTL_USB_GET_NODE_INFORMATION fail, ErrorCode: %d\n", name,
            GetLastError());
    return FALSE;
  }
  // bNumberOfPorts is a single byte, so the count is 0 to 255. `*portCount` is left unchanged on
  // every failure path.
  const auto* info = reinterpret_cast<const USB_NODE_INFORMATION*>(buffer.get());
  *portCount = info->u.HubInformation.HubDescriptor.bNumberOfPorts;
  return TRUE;
}

// One IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME request of `bytes` bytes
// for `port` into `buffer`.
BOOL RequestDriverKey(HANDLE hub, ULONG port, BYTE* buffer, DWORD bytes, DWORD* returned) {
  // The record starts with its ULONG ConnectionIndex, so copying the port into the first bytes
  // sets it. All other bytes are zero.
  std::memset(buffer, 0, bytes);
  std::memcpy(buffer, &port, sizeof(port));
  return DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, buffer, bytes, buffer,
                         bytes, returned, nullptr);
}

}  // namespace

HANDLE DeviceOperation::OpenUsbHub(DEVINST hub) {
  return OpenDevice(&GUID_DEVINTERFACE_USB_HUB, hub);
}

BOOL DeviceOperation::GetHubPortCount(HANDLE hub, int* portCount) {
  // Same query as GetHubInfo; only the logged name differs.
  return QueryPortCount(L"DeviceOperation::GetHubPortCount", hub, portCount);
}

BOOL DeviceOperation::GetHubInfo(HANDLE hub, int* portCount) {
  return QueryPortCount(L"DeviceOperation::GetHubInfo", hub, portCount);
}

BOOL DeviceOperation::GetHubConnectionInfo(HANDLE hub, ULONG port, BOOL* connected, BOOL* isHub) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetHubConnectionInfo";
  std::unique_ptr<BYTE[]> buffer = Allocate(kConnectionInfoBytes);
  if (!buffer) {
    QRX_LOG(L"%s -> System error, malloc USB_NODE_CONNECTION_INFORMATION fail\n", kName);
    return FALSE;
  }
  // After the call, `*connected` is TRUE only for DeviceConnected; any other connection state
  // gives FALSE. Both outputs are left unchanged on failure.
  auto* info = reinterpret_cast<USB_NODE_CONNECTION_INFORMATION*>(buffer.get());
  info->ConnectionIndex = port;
  DWORD returned = 0;
  if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, buffer.get(),
                       kConnectionInfoBytes, buffer.get(), kConnectionInfoBytes, &returned,
                       nullptr)) {
    QRX_LOG(L"%s -> Get IOCTL_USB_GET_NODE_CONNECTION_INFORMATION fail, getlasterror: %d\n", kName,
            GetLastError());
    return FALSE;
  }
  *connected = info->ConnectionStatus == DeviceConnected;
  *isHub = info->DeviceIsHub;
  return TRUE;
}

BOOL DeviceOperation::GetDriverKeyName(HANDLE hub, ULONG port, CString& name) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetDriverKeyName";
  // First pass: a request sized for the header alone reports in ActualLength the bytes the full
  // record needs.
  BYTE header[kDriverKeyHeader] = {};
  DWORD returned = 0;
  if (!RequestDriverKey(hub, port, header, sizeof(header), &returned)) {
    QRX_LOG(
        L"%s -> Get IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME 1 fail, portNum: %d, nBytes: %u, "
        L"getlasterror: %d\n",
        kName, port, returned, GetLastError());
    return FALSE;
  }
  ULONG actualLength = 0;
  std::memcpy(&actualLength, header + offsetof(USB_NODE_CONNECTION_DRIVERKEY_NAME, ActualLength),
              sizeof(actualLength));
  // A length no larger than the header leaves no room for a name, so it is refused.
  if (actualLength <= kDriverKeyHeader) {
    QRX_LOG(L"%s -> Driver key name len invalid\n", kName);
    return FALSE;
  }
  std::unique_ptr<BYTE[]> buffer = Allocate(actualLength);
  if (!buffer) {
    QRX_LOG(L"%s -> Syetem error, allocate memory for USB_NODE_CONNECTION_DRIVERKEY_NAME fail\n",
            kName);
    return FALSE;
  }
  // Second pass: the buffer now has the reported size, and the port is written again by
  // RequestDriverKey.
  if (!RequestDriverKey(hub, port, buffer.get(), actualLength, &returned)) {
    QRX_LOG(
        L"%s -> Get IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME 2 fail, portNum: %d, nBytes: %u, "
        L"getlasterror: %d\n",
        kName, port, returned, GetLastError());
    return FALSE;
  }
  // The name is read within the record's own length, terminated or not.
  const size_t chars = (actualLength - kDriverKeyNameAt) / sizeof(WCHAR);
  // For an ActualLength of the name offset plus 40, at most 20 characters are read, stopping at an
  // earlier null if there is one.
  const auto* text = reinterpret_cast<const WCHAR*>(buffer.get() + kDriverKeyNameAt);
  name = CString(text, static_cast<int>(wcsnlen(text, chars)));
  QRX_LOG(L"%s -> Get device driver key name: %s\n", kName, name.GetString());
  return TRUE;
}

BOOL DeviceOperation::GetHubDownPortDeviceInst(const GUID* interfaceClass, DEVINST hub, ULONG port,
                                               DEVINST* device) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetHubDownPortDeviceInst";
  // `interfaceClass` is dereferenced without a check.
  DeviceInfoSetScope set(DeviceInfoSetScope::PresentInterfaces(*interfaceClass));
  SP_DEVINFO_DATA data;
  DWORD index = 0;
  // `index` lives outside the loop so the failure log can report where the walk stopped.
  for (; set.Member(index, data); ++index) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, data.DevInst, 0) != CR_SUCCESS) continue;
    DWORD address = 0;
    // Devices without an SPDRP_ADDRESS value are skipped. For a device under a hub, the address is
    // compared with the port number.
    if (!GetDevPropertyDWORD(data.DevInst, SPDRP_ADDRESS, address)) continue;
    // The first device whose parent is this hub and whose address equals the port wins.
    if (parent == hub && address == port) {
      *device = data.DevInst;
      QRX_LOG(L"%s -> Get dev inst for (Hub: %u, Port: %d) -> (Device: %u, Address: %d)\n", kName,
              hub, port, data.DevInst, address);
      return TRUE;
    }
  }
  // Reached whenever no device matched. The logged error is whatever the last failing call left
  // behind.
  QRX_LOG(L"%s -> SetupDiEnumDeviceInfo fail, index: %d, getlasterror: %d\n", kName, index,
          GetLastError());
  return FALSE;
}
