// The scans that list drives for a host and the opens that put a drive into
// a device slot.
#include "exports/ExportFrame.h"
#include "exports/Frames.h"

namespace frame {

namespace {

constexpr const wchar_t* kOpenFailure = L"Open nvme device fail!";
constexpr const wchar_t* kOpenByNumberFailure = L"Open nvme device by num fail!";

using OpenOperation = int (NvmeSSD::*)(DEVINST);

// Copies a scan's devices into the caller's list, which holds
// kScanListEntries (the scan exports take no capacity).
void CopyToCaller(const DevInstList& found, DEVINST* list, int* count) {
  int written = 0;
  for (INT_PTR i = 0; i < found.GetSize() && written < kScanListEntries; ++i)
    list[written++] = found[i];
  *count = written;
}

// The maker's controllers among `all`, in scan order. Each candidate is
// opened and closed again in the probe object, never in a slot a caller
// may hold open; as many candidates as the table has slots are probed.
void KeepMakerControllers(const DevInstList& all, DevInstList& kept) {
  const INT_PTR probed = all.GetSize() < kDeviceSlots ? all.GetSize() : kDeviceSlots;
  for (INT_PTR j = 0; j < probed; ++j) {
    if (ProbeDevice().IsQxController(all[j])) kept.Add(all[j]);
  }
}

// The first candidate whose disk is PhysicalDrive `diskNumber`, each opened
// in the probe object with `open` and closed again.
bool FindByDiskNumber(const DevInstList& candidates, int diskNumber, OpenOperation open,
                      DEVINST& match) {
  NvmeSSD& probe = ProbeDevice();
  for (INT_PTR i = 0; i < candidates.GetSize(); ++i) {
    if (!(probe.*open)(candidates[i])) continue;
    int number = -1;
    const bool known = probe.GetDiskNum(&number) != 0;
    probe.Close();
    if (known && number == diskNumber) {
      match = candidates[i];
      return true;
    }
  }
  return false;
}

// Opens the device of scan position `index` into slot `index`.
int OpenScanned(const DevInstList& found, int index, OpenOperation open) {
  NvmeSSD* device = DeviceSlot(index);
  if (device == nullptr || index >= found.GetSize()) return 0;
  return (device->*open)(found[index]);
}

}  // namespace

int ScanController(DEVINST* list, int* count, int skipSystemDisk, int makerOnly) {
  if (list == nullptr || count == nullptr) return 0;
  DevInstList found;
  if (!ScanControllers(found, skipSystemDisk)) {
    *count = 0;
    return 0;
  }
  if (makerOnly == 0) {
    CopyToCaller(found, list, count);
    return 1;
  }
  DevInstList kept;
  KeepMakerControllers(found, kept);
  CopyToCaller(kept, list, count);
  return 1;
}

int ScanIrstDisk(DEVINST* list, int* count, int skipSystemDisk) {
  if (list == nullptr || count == nullptr) return 0;
  DevInstList found;
  if (!ScanIrstDisks(found, skipSystemDisk)) {
    *count = 0;
    return 0;
  }
  CopyToCaller(found, list, count);
  return 1;
}

int ScanDisk(DEVINST* list, int* count) {
  if (!GetUsbMode() || list == nullptr || count == nullptr) return 0;
  DevInstList found;
  if (!ScanUsbDisks(found, 1)) {
    *count = 0;
    return 0;
  }
  CopyToCaller(found, list, count);
  return 1;
}

int OpenByInst(int slot, DEVINST devInst) {
  if (GetUsbMode()) return OpenUsbDisk(slot, devInst);
  if (GetIrstMode()) return OpenIrstDisk(slot, devInst);
  NvmeSSD* device = DeviceSlot(slot);
  return device != nullptr ? device->OpenController(devInst) : 0;
}

int OpenIrstDisk(int slot, DEVINST devInst) {
  NvmeSSD* device = DeviceSlot(slot);
  return GetIrstMode() && device != nullptr ? device->OpenIrstDisk(devInst) : 0;
}

int OpenUsbDisk(int slot, DEVINST devInst) {
  NvmeSSD* device = DeviceSlot(slot);
  return GetUsbMode() && device != nullptr ? device->OpenUsbDisk(devInst) : 0;
}

int Open(CString* errorText, int index) {
  ExportFrame frame(errorText);
  if (index == -1) return frame.Result(DeviceSlot(0)->OpenFirstController(), kOpenFailure);
  DevInstList found;
  (void)ScanControllers(found, 0);
  return frame.Result(OpenScanned(found, index, &NvmeSSD::OpenController), kOpenFailure);
}

int OpenDisk(CString* errorText, int index) {
  ExportFrame frame(errorText);
  if (index == -1) return frame.Result(DeviceSlot(0)->OpenDisk(), kOpenFailure);
  DevInstList usbDisks;
  if (ScanUsbDisks(usbDisks, 1))
    return frame.Result(OpenScanned(usbDisks, index, &NvmeSSD::OpenUsbDisk), kOpenFailure);
  DevInstList irstDisks;
  (void)ScanIrstDisks(irstDisks, 0);
  return frame.Result(OpenScanned(irstDisks, index, &NvmeSSD::OpenIrstDisk), kOpenFailure);
}

int OpenByNum(int diskNumber) {
  DevInstList all;
  if (!ScanControllers(all, 1)) return 0;
  DevInstList kept;
  KeepMakerControllers(all, kept);
  DEVINST match = 0;
  if (!FindByDiskNumber(kept, diskNumber, &NvmeSSD::OpenController, match)) return 0;
  // The disk number is the slot; a number above 15 is refused by the open.
  return OpenByInst(diskNumber, match);
}

int OpenUsbDiskByNum(int diskNumber) {
  DevInstList all;
  if (!ScanUsbDisks(all, 1)) return 0;
  DEVINST match = 0;
  if (!FindByDiskNumber(all, diskNumber, &NvmeSSD::OpenUsbDisk, match)) return 0;
  return OpenByInst(diskNumber, match);
}

int OpenAnyByNum(CString* errorText, int diskNumber) {
  ExportFrame frame(errorText);
  DevInstList all;
  (void)ScanControllers(all, 0);
  DEVINST match = 0;
  const int result = FindByDiskNumber(all, diskNumber, &NvmeSSD::OpenController, match)
                         ? DeviceSlot(0)->OpenController(match)
                         : 0;
  return frame.Result(result, kOpenByNumberFailure);
}

int OpenDiskByNum(CString* errorText, int diskNumber) {
  ExportFrame frame(errorText);
  DevInstList all;
  (void)ScanUsbDisks(all, 1);
  DEVINST match = 0;
  const int result = FindByDiskNumber(all, diskNumber, &NvmeSSD::OpenUsbDisk, match)
                         ? DeviceSlot(0)->OpenUsbDisk(match)
                         : 0;
  return frame.Result(result, kOpenByNumberFailure);
}

}  // namespace frame
