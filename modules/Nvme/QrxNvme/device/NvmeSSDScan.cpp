// The scans behind the library's scan exports: NVMe controllers, the
// maker's drives behind Intel RST, and USB disks behind the known bridges.
#include "device/NvmeSSD.h"
#include "discovery/DeviceOperation.h"

int ScanControllers(DevInstList& list, int skipSystemDisk) {
  (void)DeviceOperation::ScanNvmeCongtoller(list, skipSystemDisk);
  return list.GetSize() != 0 ? 1 : 0;
}

int ScanIrstDisks(DevInstList& list, int skipSystemDisk) {
  DevInstList candidates;
  (void)DeviceOperation::ScanNvmeIrstDisk(candidates, skipSystemDisk);
  for (INT_PTR i = 0; i < candidates.GetSize(); ++i) {
    if (NvmeSSD::IrstIsQxDisk(candidates[i])) list.Add(candidates[i]);
  }
  if (list.GetSize() == 0) return 0;
  SetIrstMode(1);
  return 1;
}

int ScanUsbDisks(DevInstList& list, int flag) {
  DevInstList candidates;
  (void)DeviceOperation::ScanNvmeUsbDisk(candidates, flag);
  for (INT_PTR i = 0; i < candidates.GetSize(); ++i) {
    const DEVINST disk = candidates[i];
    if (NvmeSSD::UsbIsQxDisk(disk) || NvmeSSD::UsbIsAsDisk(disk) || NvmeSSD::UsbIsJmDisk(disk))
      list.Add(disk);
  }
  return list.GetSize() != 0 ? 1 : 0;
}
