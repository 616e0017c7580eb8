// DeviceOperation: the library's drive scans (NVMe controllers on PCIe, disks
// behind Intel RST, USB disks behind USB-to-NVMe bridges), the volume
// enumeration and the test for the maker's USB bridge.
#include <winioctl.h>

#include <string>

#include "common/DeviceLog.h"
#include "discovery/DeviceInfoSetScope.h"
#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"

#include "dhandle.h"
#include "spti_usb.h"

namespace {

// CString::Find returns -1 when the part is absent, so any index from 0 up counts as a match. The
// search is case-sensitive, which is why the scans upper-case instance IDs before testing them.
bool Contains(const CString& text, const wchar_t* part) { return text.Find(part) >= 0; }
// Stops at the first part that matches. An empty list gives false.
bool ContainsAny(const CString& text, std::initializer_list<const wchar_t*> parts) {
  for (const wchar_t* part : parts) {
    if (Contains(text, part)) return true;
  }
  return false;
}

// The parent's instance ID (upper case), or "" when the disk has no parent.
CString UpperParentId(DEVINST disk) {
  CString parentId;
  DEVINST parent = 0;
  // When the disk has no parent, the ID stays empty and every Contains test on it fails. The USB
  // scan then rejects the disk at its "USB" check.
  if (CM_Get_Parent(&parent, disk, 0) == CR_SUCCESS) {
    DeviceOperation::GetDeviceInstanceId(parent, parentId);
    parentId.MakeUpper();
  }
  return parentId;
}

CString UpperInstanceId(DEVINST device) {
  CString id;
  DeviceOperation::GetDeviceInstanceId(device, id);
  id.MakeUpper();
  return id;
}

// Matches a substring anywhere in the upper-cased disk instance ID, so any longer ID that contains
// one of these names also matches.
bool HasMakerBridgeName(const CString& diskId) {
  return ContainsAny(diskId, {L"QB2000", L"QB2100", L"TK520"});
}

// The controller scans' shared walk; `acceptId` filters by instance ID first.
template <typename AcceptId>
int ScanControllers(const wchar_t* name, DevInstList& list, BOOL skipSystemDisk, int capacity,
                    AcceptId acceptId) {
  DeviceInfoSetScope set(DeviceInfoSetScope::AllPresent());
  // An invalid set returns 0 and leaves the list untouched.
  if (!set.valid()) return 0;
  int appended = 0;
  SP_DEVINFO_DATA data;
  // The walk stops either at `capacity` appends or when Member has no more entries. A capacity of
  // 0 or less appends nothing.
  for (DWORD index = 0; appended < capacity && set.Member(index, data); ++index) {
    // The cheap instance-ID filter runs first. The NVMe test and the child lookup run only on
    // devices it passes.
    if (!acceptId(data.DevInst)) continue;
    if (!DeviceOperation::IsNvmeDevice(data.DevInst)) continue;
    DEVINST firstChild = 0;
    // A controller with no child is skipped. Its first child is the device the system-disk test
    // checks.
    if (CM_Get_Child(&firstChild, data.DevInst, 0) != CR_SUCCESS) continue;
    if (skipSystemDisk && DiskOperation::IsSystemDisk(firstChild)) {
      QRX_LOG(L"%s -> Bypass the system drive\n", name);
      continue;
    }
    // Entries are added to whatever the list already holds. The return value counts only this
    // call's additions.
    list.Add(data.DevInst);
    ++appended;
  }
  return appended;
}

// The walk of present disks for the RST and USB scans.
template <typename Visit>
int ScanDisks(int capacity, Visit visit) {
  DeviceInfoSetScope set(DeviceInfoSetScope::PresentInterfaces(GUID_DEVINTERFACE_DISK));
  if (!set.valid()) return 0;
  int appended = 0;
  SP_DEVINFO_DATA data;
  for (DWORD index = 0; appended < capacity && set.Member(index, data); ++index) {
    // `visit` returns true only when it added the disk, so `capacity` caps additions, not disks
    // visited.
    if (visit(data.DevInst)) ++appended;
  }
  return appended;
}

// The bridge's firmware-version read answers only behind the maker's bridge.
bool AnswersMakerBridge(const wchar_t* name, DEVINST disk) {
  CString path;
  (void)DeviceOperation::GetDevPathForCreatefile(disk, &GUID_DEVINTERFACE_DISK, path);
  const CStringA narrowPath(path);  // the ANSI code page, as the bridge opens it
  // The path lookup's result is not checked. Whatever path it leaves is opened, and only
  // is_invalid decides whether to go on.
  dHandle handle;
  SptiUsb bridge;
  (void)handle.open(narrowPath.GetString());
  if (handle.is_invalid()) return false;
  (void)bridge.is_supported_bridge(handle);
  std::string version;
  std::string buildDate;
  // Only this read's status decides the answer, where 0 means it answered. Any other value is
  // logged as hex and gives false.
  const int status = bridge.get_fwver_str(handle, &version, &buildDate);
  if (status != 0) QRX_LOG(L"%s -> Get bridge fw info fail, status: 0x%08x\n", name, status);
  (void)handle.close();
  // The handle is closed on both outcomes before the status is returned.
  return status == 0;
}

// Which disk the USB scan takes with anyBridge set: the first rule that
// matches decides.
bool AcceptAnyBridge(const CString& parentId, const CString& diskId, DEVINST disk) {
  // A maker bridge name takes precedence over every later rule. Such a disk is kept only if the
  // bridge read succeeds, so an ID with both "QB2000" and "NVME" whose read fails is rejected.
  if (HasMakerBridgeName(diskId)) return DeviceOperation::UnlockQxUsbNvmeDisk(disk);
  if (ContainsAny(diskId, {L"ASM", L"NVME"})) return true;
  if (ContainsAny(diskId, {L"JM", L"TK410"})) return true;
  // Needs both a disk-ID match and a parent PID match. "VORNA" under any other PID falls through
  // to the vendor rules.
  if (Contains(diskId, L"VORNA") && Contains(parentId, L"PID_0583")) return true;
  if (Contains(parentId, L"PID_0562") && ContainsAny(parentId, {L"VID_152D", L"VID_0E7B"}))
    return true;
  if (Contains(parentId, L"VID_152D") && ContainsAny(parentId, {L"PID_0583", L"PID_0580"}))
    return true;
  if (Contains(parentId, L"VID_174C") &&
      ContainsAny(parentId, {L"PID_2600", L"PID_2000", L"PID_0700", L"PID_2362", L"PID_1F00"})) {
    return true;
  }
  return false;
}

bool AcceptMakerBridgeOnly(const CString& diskId, DEVINST disk) {
  // Both checks perform the same bridge read. A disk whose first read fails but whose ID has a
  // maker name gets one more read attempt.
  if (DeviceOperation::IsQxUsbNvmeDisk(disk)) return true;
  return HasMakerBridgeName(diskId) && DeviceOperation::UnlockQxUsbNvmeDisk(disk);
}

}  // namespace

int DeviceOperation::ScanNvmeCongtoller(DevInstList& list, BOOL skipSystemDisk, int capacity) {
  // Accepts every instance ID, so only the NVMe, child and system-disk tests filter.
  return ScanControllers(L"DeviceOperation::ScanNvmeCongtoller", list, skipSystemDisk, capacity,
                         [](DEVINST) { return true; });
}

int DeviceOperation::ScanQxNvmeCongtoller(DevInstList& list, BOOL skipSystemDisk, int capacity) {
  return ScanControllers(L"DeviceOperation::ScanQxNvmeCongtoller", list, skipSystemDisk, capacity,
                         [](DEVINST device) {
                           CString id;
                           GetDeviceInstanceId(device, id);
                           // Both substrings must appear in the instance ID as returned. It is not
                           // upper-cased here, so the match is case-sensitive.
                           return Contains(id, L"VEN_1FAB") && Contains(id, L"DEV_4C");
                         });
}

int DeviceOperation::ScanNvmeIrstDisk(DevInstList& list, BOOL skipSystemDisk, int capacity) {
  constexpr const wchar_t* kName = L"DeviceOperation::ScanNvmeIrstDisk";
  return ScanDisks(capacity, [&](DEVINST disk) {
    CString parentId;
    CString parentDescription;
    DEVINST parent = 0;
    // Without a parent, the description stays empty and the disk is rejected at the INTEL check
    // below.
    if (CM_Get_Parent(&parent, disk, 0) == CR_SUCCESS) {
      GetDeviceInstanceId(parent, parentId);
      parentId.MakeUpper();
      (void)GetDevPropertyStr(parent, SPDRP_DEVICEDESC, parentDescription);
      parentDescription.MakeUpper();
    }
    const CString diskId = UpperInstanceId(disk);
    QRX_LOG(L"%s -> %s\t%s\n", kName, parentId.GetString(), diskId.GetString());
    QRX_LOG(L"%s -> %s\n", kName, parentDescription.GetString());
    // The system-disk test runs before the description tests. IsSystemDisk opens both the system
    // volume and this disk on every call.
    if (skipSystemDisk && DiskOperation::IsSystemDisk(disk)) return false;
    // The description must contain INTEL and also RST or RAID. For example, "INTEL CHIPSET SATA
    // RAID CONTROLLER" passes.
    if (!Contains(parentDescription, L"INTEL")) return false;
    if (!ContainsAny(parentDescription, {L"RST", L"RAID"})) return false;
    list.Add(disk);
    return true;
  });
}

int DeviceOperation::ScanNvmeUsbDisk(DevInstList& list, BOOL anyBridge, int capacity) {
  constexpr const wchar_t* kName = L"DeviceOperation::ScanNvmeUsbDisk";
  return ScanDisks(capacity, [&](DEVINST disk) {
    const CString parentId = UpperParentId(disk);
    const CString diskId = UpperInstanceId(disk);
    QRX_LOG(L"%s -> %s\t%s\n", kName, parentId.GetString(), diskId.GetString());
    // Only disks whose parent instance ID contains "USB" go on to the bridge rules.
    if (!Contains(parentId, L"USB")) return false;
    const bool accept =
        anyBridge ? AcceptAnyBridge(parentId, diskId, disk) : AcceptMakerBridgeOnly(diskId, disk);
    if (accept) list.Add(disk);
    return accept;
  });
}

int DeviceOperation::EnumVolumes(DevInstList& list) {
  // The result of AppendMembers is returned as is.
  return DeviceInfoSetScope::AppendMembers(GUID_DEVINTERFACE_VOLUME, list);
}

bool DeviceOperation::IsQxUsbNvmeDisk(DEVINST disk) {
  // Performs the same bridge read as UnlockQxUsbNvmeDisk; only the name in the log differs.
  return AnswersMakerBridge(L"DeviceOperation::IsQxUsbNvmeDisk", disk);
}

bool DeviceOperation::UnlockQxUsbNvmeDisk(DEVINST disk) {
  return AnswersMakerBridge(L"DeviceOperation::UnlockQxUsbNvmeDisk", disk);
}
