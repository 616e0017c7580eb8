/*
 * Answers the library's device questions through SetupAPI and the configuration manager, with
 * InfoSet closing each device information list when it leaves scope. SataDisks walks the present
 * disk interfaces. It keeps those with an AHCI-class controller among their three nearest
 * ancestors, or with a USB parent. DiskInterfaceByNumber walks the same interfaces and opens each
 * one to compare its disk number. SystemDiskNumber maps the Windows folder's drive letter to a
 * disk number.
 */
#include "DeviceLookup.h"

#include <setupapi.h>
#include <winioctl.h>

#include <iterator>
#include <memory>

namespace qrxatad {
namespace {

// Owns one device information list; an invalid handle is never destroyed.
class InfoSet {
 public:
  explicit InfoSet(HDEVINFO set) : set_(set) {}
  ~InfoSet() {
    if (set_ != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(set_);
  }
  InfoSet(const InfoSet&) = delete;
  InfoSet& operator=(const InfoSet&) = delete;
  [[nodiscard]] HDEVINFO get() const { return set_; }
  [[nodiscard]] bool valid() const { return set_ != INVALID_HANDLE_VALUE; }

 private:
  HDEVINFO set_;
};

CString InstanceId(DEVINST device) {
  WCHAR id[512] = {};
  // An ID that does not fit 512 characters, or any other failure, gives an empty text, which
  // InterfacePath treats as no device.
  if (CM_Get_Device_IDW(device, id, static_cast<ULONG>(std::size(id)), 0) != CR_SUCCESS) return {};
  return CString(id);
}

std::optional<std::wstring> DetailPath(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data,
                                       SP_DEVINFO_DATA* info) {
  DWORD required = 0;
  (void)SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return std::nullopt;
  std::unique_ptr<BYTE[]> storage(new BYTE[required]());
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.get());
  // cbSize must be the fixed structure size, not the allocated size.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, info))
    return std::nullopt;
  // The path length is bounded by the allocated bytes after the header, so wcsnlen never reads
  // past the storage.
  const size_t chars =
      (required - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(WCHAR);
  return std::wstring(detail->DevicePath, wcsnlen(detail->DevicePath, chars));
}

}  // namespace

std::optional<std::wstring> InterfacePath(DEVINST device, const GUID& interfaceClass) {
  const CString id = InstanceId(device);
  if (id.IsEmpty()) return std::nullopt;
  // Passing the instance ID as the enumerator narrows the list to that one device's interfaces.
  InfoSet set(SetupDiGetClassDevsW(&interfaceClass, id.GetString(), nullptr,
                                   DIGCF_PRESENT | DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE));
  if (!set.valid()) return std::nullopt;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &interfaceClass, 0, &data))
    return std::nullopt;
  return DetailPath(set.get(), data, nullptr);
}

CString PropertyText(DEVINST device, DWORD property) {
  // Every present device is listed and scanned for the instance; a null DEVINST returns empty at
  // once.
  InfoSet set(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES));
  if (!set.valid() || device == 0) return {};
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof(info);
  DWORD index = 0;
  for (; SetupDiEnumDeviceInfo(set.get(), index, &info); ++index) {
    if (info.DevInst == device) break;
  }
  // This also covers an empty enumeration, where info.DevInst stays 0 and so differs from the
  // nonzero device.
  if (info.DevInst != device) return {};
  WCHAR buffer[1024] = {};
  DWORD type = 0;
  // Two WCHARs are held back from the passed size and the buffer starts zeroed, so even an
  // unterminated value ends in a double null, which the loop below stops on.
  if (!SetupDiGetDeviceRegistryPropertyW(set.get(), &info, property, &type,
                                         reinterpret_cast<BYTE*>(buffer),
                                         sizeof(buffer) - sizeof(WCHAR) * 2, nullptr))
    return {};
  // A multi-string becomes its texts separated by blanks.
  CString text;
  // REG_MULTI_SZ "A\0B\0\0" becomes "A B"; any other type keeps only its first string.
  for (const WCHAR* at = buffer; *at != 0 && at < buffer + std::size(buffer) - 1;
       at += wcslen(at) + 1) {
    if (!text.IsEmpty()) text += L' ';
    text += at;
    if (type != REG_MULTI_SZ) break;
  }
  return text;
}

bool IsAhciController(DEVINST device) {
  const CString ids = PropertyText(device, SPDRP_COMPATIBLEIDS);
  // A substring search over the joined compatible IDs, so the class code may stand anywhere among
  // them.
  return ids.Find(L"PCI\\CC_0106") >= 0 || ids.Find(L"PCI\\CC_0101") >= 0 ||
         ids.Find(L"PCI\\CC_0104") >= 0;
}

std::optional<DEVINST> AhciControllerAbove(DEVINST device) {
  DEVINST at = device;
  // The walk stops at the first matching ancestor; a failed parent lookup, as at the tree's root,
  // ends it with no controller.
  for (int level = 0; level < 3; ++level) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, at, 0) != CR_SUCCESS) return std::nullopt;
    if (IsAhciController(parent)) return parent;
    at = parent;
  }
  return std::nullopt;
}

bool BehindUsbDevice(DEVINST disk) {
  DEVINST parent = 0;
  if (CM_Get_Parent(&parent, disk, 0) != CR_SUCCESS) return false;
  const CString ids = PropertyText(parent, SPDRP_HARDWAREID);
  // Only the direct parent counts, and the prefix match ignores case.
  return ids.Left(4).CompareNoCase(L"USB\\") == 0;
}

std::vector<DEVINST> SataDisks() {
  std::vector<DEVINST> disks;
  InfoSet set(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr,
                                   DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!set.valid()) return disks;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &GUID_DEVINTERFACE_DISK, index, &data))
      break;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof(info);
    // The path is discarded; the call fills `info`, and a disk whose detail cannot be read is
    // skipped.
    if (!DetailPath(set.get(), data, &info)) continue;
    if (AhciControllerAbove(info.DevInst) || BehindUsbDevice(info.DevInst))
      disks.push_back(info.DevInst);
  }
  return disks;
}

std::optional<std::wstring> DiskInterfaceByNumber(DWORD number) {
  InfoSet set(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr,
                                   DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  if (!set.valid()) return std::nullopt;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &GUID_DEVINTERFACE_DISK, index, &data))
      return std::nullopt;
    auto path = DetailPath(set.get(), data, nullptr);
    if (!path) continue;
    // Access 0 opens the disk for queries only; a disk that cannot be opened is skipped.
    HANDLE handle = CreateFileW(path->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) continue;
    const auto found = DiskNumberOf(handle);
    CloseHandle(handle);
    // A disk whose number cannot be read gives nullopt, which never equals a number; the loop ends
    // only on a match or at the end of the enumeration.
    if (found == number) return path;
  }
}

std::optional<DWORD> DiskNumberOf(HANDLE handle) {
  STORAGE_DEVICE_NUMBER number{};
  DWORD returned = 0;
  if (!DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                       &returned, nullptr))
    return std::nullopt;
  // Only DeviceNumber is returned; the device type and partition number are dropped.
  return number.DeviceNumber;
}

std::optional<DWORD> SystemDiskNumber() {
  WCHAR windows[MAX_PATH] = {};
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  // Needs a drive-letter path such as "C:\Windows", which becomes the volume "\\.\C:"; a missing,
  // truncated or non-letter path gives nullopt.
  if (length < 2 || length >= MAX_PATH || windows[1] != L':') return std::nullopt;
  const std::wstring volume = std::wstring(L"\\\\.\\") + windows[0] + L":";
  HANDLE handle = CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  const auto number = DiskNumberOf(handle);
  CloseHandle(handle);
  return number;
}

}  // namespace qrxatad
