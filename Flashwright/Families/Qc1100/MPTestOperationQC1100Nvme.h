// The QC1100 NVMe controller (family code 0, and the class for unknown
// codes): its controller addresses and file names, and its own LLF mode,
// resets, rescans and LLF init; the flows and the update are the base's.
// The worker binds every drive without a bridge, so the direct forms run.
#pragma once

#include "MPTestOperation.h"

class MPTestOperationQC1100Nvme : public MPTestOperation {
 public:
  MPTestOperationQC1100Nvme();
  ~MPTestOperationQC1100Nvme() override;

  BOOL SwitchToLlfMode() override;
  BOOL ResetDeviceToRomCode() override;
  BOOL ResetDeviceToSpiCode() override;
  BOOL LlfInit(int waitMs, int timeoutMs) override;
  BOOL ResetDevice(int mode) override;
  BOOL RescanDevice() override;

  // Finding the drive again after a reset, behind a bridge or direct: the
  // same rounds either way.
  BOOL RescanDeviceWithBridge();
  BOOL RescanDeviceWithoutBridge();
  // The direct forms of the resets.
  BOOL ResetDeviceToRomCodeDirect();
  BOOL ResetDeviceToSpiCodeDirect();
  BOOL ResetDeviceDirect();

 private:
  // After a reboot: the drive found again and cycled through disable and
  // enable within `timeoutMs`; texts 104, 64 or 56.
  BOOL RescanAndCycle(const CString& title, int timeoutMs);
};
