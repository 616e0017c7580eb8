// DeviceOperation: the NVMe class test, the disk enumeration, the first
// maker controller and the look-ups in device lists.
#include <winioctl.h>

#include "common/DeviceLog.h"
#include "discovery/DeviceInfoSetScope.h"
#include "discovery/DeviceOperation.h"

namespace {

// Both revisions take every controller of the maker whose device ID begins 4C;
// the library's disk look-up asks for the 4C21 controller only.
constexpr const wchar_t* kMakerDiskParent =
    kProgramRevision ? L"VEN_1FAB&DEV_4C" : L"VEN_1FAB&DEV_4C21";

bool IsMakerControllerId(const CString& id) {
  return id.Find(L"VEN_1FAB") >= 0 && id.Find(L"DEV_4C") >= 0;
}

}  // namespace

bool DeviceOperation::IsNvmeDevice(DEVINST device) {
  CString compatibleIds;
  const bool read = GetDevPropertyStr(device, SPDRP_COMPATIBLEIDS, compatibleIds);
  if constexpr (kProgramRevision) {
    // The log text is the program's own, spelling included.
    QRX_LOG(L"%s -> campatible id: %s\n", L"DeviceOperation::IsNvmeDevice",
            compatibleIds.GetString());
  }
  return read && compatibleIds.Find(L"PCI\\CC_0108") >= 0;
}

int DeviceOperation::EnumDisks(DevInstList& list) {
  return DeviceInfoSetScope::AppendMembers(GUID_DEVINTERFACE_DISK, list);
}

#if QRX_PROGRAM_REVISION
bool DeviceOperation::FindQxNvmeController(DevInstList& controllers) {
#else
bool DeviceOperation::FindQxNvmeController(DEVINST& controller) {
#endif
  DeviceInfoSetScope set(DeviceInfoSetScope::AllPresent());
  if (!set.valid()) return false;
  bool found = false;
  SP_DEVINFO_DATA data;
  for (DWORD index = 0; set.Member(index, data); ++index) {
    CString id;
    GetDeviceInstanceId(data.DevInst, id);
    if (!IsMakerControllerId(id) || !IsNvmeDevice(data.DevInst)) continue;
#if QRX_PROGRAM_REVISION
    controllers.Add(data.DevInst);
    found = true;
#else
    controller = data.DevInst;
    return true;
#endif
  }
  return found;
}

int DeviceOperation::GetNvmeDisk(const DevInstList& disks) {
  const int count = static_cast<int>(disks.GetSize());
  for (int i = 0; i < count; ++i) {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, disks[i], 0) != CR_SUCCESS) break;
    CString parentId;
    GetDeviceInstanceId(parent, parentId);
    parentId.MakeUpper();
    QRX_LOG(L"%s -> %s\n", L"DeviceOperation::GetNvmeDisk", parentId.GetString());
    if (parentId.Find(kMakerDiskParent) >= 0) return i;
  }
  return count;
}

int DeviceOperation::FindByParent(const DevInstList& list, DEVINST parent) {
  const int count = static_cast<int>(list.GetSize());
  for (int i = 0; i < count; ++i) {
    DEVINST entryParent = 0;
    if (CM_Get_Parent(&entryParent, list[i], 0) != CR_SUCCESS) break;
    if (entryParent == parent) return i;
  }
  return count;
}

int DeviceOperation::FindVolumeOfDisk(const DevInstList& volumes, DEVINST disk) {
  const int count = static_cast<int>(volumes.GetSize());
  const int diskNumber = GetDiskNum(disk, &GUID_DEVINTERFACE_DISK);
  if (diskNumber == -1) return count;
  for (int i = 0; i < count; ++i) {
    if (GetDiskNum(volumes[i], &GUID_DEVINTERFACE_VOLUME) == diskNumber) return i;
  }
  return count;
}
