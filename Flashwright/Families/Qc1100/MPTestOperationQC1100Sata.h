// The QC1100 SATA controller (family code 1): its controller addresses and
// file names, its own MP chains, LLF init and LLF run with a temperature
// check after the format, its settings writer, and its resets and rescans.
// A drive reaches the controller either on an AHCI port or behind a
// USB-SATA bridge; the resets and rescans take the bridge form when the
// worker binds the drive with a bridge or the facade found a USB-SATA
// bridge, in that order.
#pragma once

#include "MPTestOperation.h"

class MPTestOperationQC1100Sata : public MPTestOperation {
 public:
  MPTestOperationQC1100Sata();
  ~MPTestOperationQC1100Sata() override;

  BOOL StartMPNormalWithoutBridge() override;
  BOOL StartMPWholeSystemWithoutBridge() override;
  BOOL StartRomResetFlow() override;
  BOOL StartRomResetFlowWithoutBridge() override;
  BOOL ResetDeviceToRomCode() override;
  BOOL ResetDeviceToSpiCode() override;
  BOOL LlfInit(int waitMs, int timeoutMs) override;
  BOOL WriteSettingToSip() override;
  BOOL DoLlf() override;
  BOOL ResetDevice(int mode) override;
  BOOL RescanDevice() override;

  // Whether the controller is not above m_dTemperatureLimit; opens and
  // closes the drive. FALSE when the sensor cannot be read.
  BOOL CheckDeviceTemp();
  // LLF init on a drive bound with a bridge: the drive is closed and opened
  // again between the init command and the polling.
  BOOL LlfInitWithHub(int waitMs, int timeoutMs);
  BOOL LlfInitWithoutHub(int waitMs, int timeoutMs);
  // Finds the drive again among the children of its parent after a reboot.
  BOOL RescanDeviceNormal();
  // The link forms of the resets: behind a USB-SATA bridge, and on a port.
  BOOL ResetDeviceToRomCodeWithUsbSataBridge();
  BOOL ResetDeviceToRomCodeDirect();
  BOOL ResetDeviceToSpiCodeDirect();
  BOOL ResetDeviceWithUsbSataBridge();
  BOOL ResetDeviceDirect();

 private:
  [[nodiscard]] bool BehindUsbSataBridge() const;
  // The reboot command into `mode` on a session of its own, the pause of
  // m_nRebootTimeout, and the drive found again on its port; texts 31, 63,
  // 104 or 56. A drive that cannot be opened leaves `run`'s step unended.
  BOOL RebootAndRescanNormal(StepRun& run, int mode);
  // After a reboot: the system's devices rescanned and the drive found
  // again by `rescan`; texts 104 or 56.
  BOOL FindAgain(const CString& title, BOOL (MPTestOperationQC1100Sata::*rescan)());
  // The hub port noted, the reboot in `mode` with a pause of `waitMs`, and
  // the wait for the bridge's disk on that port; texts 63, 104 or 56.
  BOOL RebootBehindBridge(const CString& title, int mode, int waitMs);
  BOOL LlfInitOnLink(int waitMs, int timeoutMs, bool reopen);
};
