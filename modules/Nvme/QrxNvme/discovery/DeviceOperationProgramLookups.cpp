// DeviceOperation (program only): enabling and disabling a device, its state
// and class, look-ups by driver key and instance ID, the maker's disks and the
// network adapter's hardware address.
#include <iphlpapi.h>
#include <winioctl.h>

#include <algorithm>
#include <memory>
#include <new>

#include "common/DeviceLog.h"
#include "discovery/DeviceInfoSetScope.h"
#include "discovery/DeviceOperation.h"

namespace {

// The compatible IDs, logged as the program logs them; false when unreadable.
bool ReadCompatibleIds(const wchar_t* name, DEVINST device, CString& ids) {
  // GetDevPropertyStr empties ids first, so a failed read logs an empty list.
  const bool read = DeviceOperation::GetDevPropertyStr(device, SPDRP_COMPATIBLEIDS, ids);
  QRX_LOG(L"%s -> Campatible id: %s\n", name, ids.GetString());  // the program's spelling
  return read;
}

// The buffer GetAdaptersAddresses asks for first: the record of its first version.
constexpr ULONG kFirstAdapterBufferBytes = 376;

}  // namespace

// The device is found by walking all present devices; an absent one returns FALSE without a log.
// TRUE also covers a change that waits for a restart, which is only logged.
BOOL DeviceOperation::EnableDevice(DEVINST device, BOOL enable, DWORD scope) {
  constexpr const wchar_t* kName = L"DeviceOperation::EnableDevice";
  DeviceInfoSetScope set(DeviceInfoSetScope::AllPresent());
  if (!set.valid()) {
    QRX_LOG(L"%s -> Get device infolist fail, GetLastError: %d!\n", kName, GetLastError());
    return FALSE;
  }
  SP_DEVINFO_DATA data;
  if (!set.Find(device, data)) return FALSE;

  if (!set.ChangeState(data, enable ? DICS_ENABLE : DICS_DISABLE, scope)) {
    QRX_LOG(L"%s -> Fail to set state for the specific device!\n", kName);
    return FALSE;
  }
  if (set.NeedsRestart(data)) {
    QRX_LOG(L"%s -> Need to reboot the system......\n", kName);
  } else {
    QRX_LOG(L"%s -> Operation success!\n", kName);
  }
  return TRUE;
}

BOOL DeviceOperation::IsDeviceDisabled(DEVINST device, BOOL* disabled) {
  constexpr const wchar_t* kName = L"DeviceOperation::IsDeviceDisabled";
  ULONG status = 0;
  ULONG problem = 0;
  // FALSE only reports that the status query failed; *disabled is then left unchanged.
  if (CM_Get_DevNode_Status(&status, &problem, device, 0) != CR_SUCCESS) {
    QRX_LOG(L"%s -> Get devcie status fail\n", kName);
    return FALSE;
  }
  *disabled = (status & DN_HAS_PROBLEM) != 0 && problem == CM_PROB_DISABLED;
  if (*disabled) QRX_LOG(L"%s -> Device disabled\n", kName);
  return TRUE;
}

// The first device whose driver key equals driverKey exactly, case included, wins; *device is
// untouched when none does. Each member's read builds and walks a second all-present set inside
// GetDevPropertyStr.
BOOL DeviceOperation::FindDeviceByDriverKey(CString driverKey, DEVINST* device) {
  DeviceInfoSetScope set(DeviceInfoSetScope::AllPresent());
  if (!set.valid()) return FALSE;
  SP_DEVINFO_DATA data;
  for (DWORD index = 0; set.Member(index, data); ++index) {
    CString key;
    if (GetDevPropertyStr(data.DevInst, SPDRP_DRIVER, key) && key == driverKey) {
      *device = data.DevInst;
      return TRUE;
    }
  }
  return FALSE;
}

BOOL DeviceOperation::GetParentDevice(DEVINST device, DEVINST* parent) {
  return CM_Get_Parent(parent, device, 0) == CR_SUCCESS;
}

BOOL DeviceOperation::IsAHCIDevice(DEVINST device) {
  CString ids;
  // A substring test, so a longer ID such as PCI\CC_010601 also matches PCI\CC_0106.
  if (!ReadCompatibleIds(L"DeviceOperation::IsAHCIDevice", device, ids)) return FALSE;
  return ids.Find(L"PCI\\CC_0106") >= 0 || ids.Find(L"PCI\\CC_0101") >= 0 ||
         ids.Find(L"PCI\\CC_0104") >= 0;
}

BOOL DeviceOperation::IsDiskDevice(DEVINST device) {
  CString ids;
  if (!ReadCompatibleIds(L"DeviceOperation::IsDiskDevice", device, ids)) return FALSE;
  return ids.Find(L"SCSI\\Disk") >= 0;
}

// Appends to the caller's lists without clearing them, adding one kind for each disk, so disks and
// kinds keep equal lengths when they start equal.
BOOL DeviceOperation::FindQxDisks(DevInstList& disks, CArray<int, int>& kinds) {
  DevInstList found;
  if (EnumDisks(found) == 0) return FALSE;
  BOOL appended = FALSE;
  for (INT_PTR i = 0; i < found.GetSize(); ++i) {
    CString path;
    if (!GetDevPathForCreatefile(found[i], &GUID_DEVINTERFACE_DISK, path)) continue;
    path.MakeLower();
    // The path is compared lowercase, so any casing of the maker's name matches; the continue
    // keeps a disk that also passes the parent test from being added a second time with kind 1.
    if (path.Find(L"quenrix") >= 0) {
      disks.Add(found[i]);
      kinds.Add(0);
      appended = TRUE;
      continue;
    }
    DEVINST parent = 0;
    if (!GetParentDevice(found[i], &parent)) continue;
    CString parentId;
    GetDeviceInstanceId(parent, parentId);
    // The vendor test is a plain substring of the parent's instance ID; IsAHCIDevice must then
    // also find one of its class codes.
    if (parentId.Find(L"1FAB") >= 0 && IsAHCIDevice(parent)) {
      disks.Add(found[i]);
      kinds.Add(1);
      appended = TRUE;
    }
  }
  return appended;
}

int DeviceOperation::FindDevicesByInstanceId(CString text, DevInstList& devices) {
  DeviceInfoSetScope set(DeviceInfoSetScope::AllPresent());
  if (!set.valid()) return 0;
  // Both sides are lowercased, so the match is a case-insensitive substring test; the return
  // counts what was appended, not the list size.
  text.MakeLower();
  int appended = 0;
  SP_DEVINFO_DATA data;
  for (DWORD index = 0; set.Member(index, data); ++index) {
    CString id;
    GetDeviceInstanceId(data.DevInst, id);
    id.MakeLower();
    if (id.Find(text) < 0) continue;
    devices.Add(data.DevInst);
    ++appended;
  }
  return appended;
}

BOOL DeviceOperation::GetNetAdapterMacAddr(CString& address) {
  constexpr const wchar_t* kName = L"DeviceOperation::GetNetAdapterMacAddr";
  ULONG size = kFirstAdapterBufferBytes;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]());
  // The first call only sizes: on ERROR_BUFFER_OVERFLOW it has set size to what is needed, and the
  // buffer is replaced by one of that size.
  if (buffer && GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr,
                                     reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get()),
                                     &size) == ERROR_BUFFER_OVERFLOW) {
    buffer.reset(new (std::nothrow) BYTE[size]());
  }
  // Covers both allocations: a failed first one skips the sizing call, and a failed second one
  // leaves buffer empty after reset.
  if (!buffer) {
    QRX_LOG(L"%s -> Memory allocation failed for IP_ADAPTER_ADDRESSES struct\n", kName);
    return FALSE;
  }
  auto* adapters = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.get());
  // Runs again even when the first call fitted, refilling the same buffer.
  const ULONG result =
      GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr, adapters, &size);
  if (result != NO_ERROR) {
    QRX_LOG(L"%s -> Call to GetAdaptersAddresses failed with error: %d\n", kName, result);
    return FALSE;
  }
  // Only the first adapter of the list counts.
  const ULONG length = std::min<ULONG>(adapters->PhysicalAddressLength, MAX_ADAPTER_ADDRESS_LENGTH);
  // The length is capped at MAX_ADAPTER_ADDRESS_LENGTH; an adapter reporting 6 bytes gives 6 bytes
  // of hex, and one reporting none gives FALSE.
  if (length == 0) return FALSE;
  HexBytesToString(adapters->PhysicalAddress, static_cast<int>(length), address);
  return TRUE;
}
