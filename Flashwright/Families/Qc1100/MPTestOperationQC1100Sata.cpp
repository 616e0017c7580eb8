/*
 * Gives the QC1100 SATA controller its resets and rescans. When the worker bound the drive with a
 * bridge, the rescan, the plain reset and the SPI reset return 0, while the ROM reset takes the
 * USB-SATA bridge form. Otherwise a drive the facade found behind a USB-SATA bridge gets the
 * bridge forms, except the SPI reset, which is always direct. Each reset runs as a framed step and
 * ends in FindAgain, which rescans the system's devices before the chosen rescan and sets the pass
 * or rescan-fail text.
 */
#include "Qc1100/MPTestOperationQC1100Sata.h"

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"
#include "discovery/DeviceOperation.h"

namespace {

constexpr int kRescanRoundMs = 1000;

}  // namespace

MPTestOperationQC1100Sata::MPTestOperationQC1100Sata() : MPTestOperation(kQc1100Addresses) {
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1100Sata::MPTestOperationQC1100Sata");
  m_strFwFileName = L"QC1100.bin";
  m_strBankImageName = L"sata_bank_dram_pm.ram";
}

MPTestOperationQC1100Sata::~MPTestOperationQC1100Sata() = default;

bool MPTestOperationQC1100Sata::BehindUsbSataBridge() const {
  return m_pSsd != nullptr && m_pSsd->m_bUsbSataBridge;
}

BOOL MPTestOperationQC1100Sata::RescanDevice() {
  if (m_bWithBridge) return 0;
  if (BehindUsbSataBridge()) return RescanDeviceWithUsbSataBridge();
  return RescanDeviceNormal();
}

// Gives the drive twice m_nRebootTimeout in one-second rounds, listing the children of
// m_pSsd->m_parentInst each round; with a bridge any child is bound, otherwise only one IsQxDisk
// accepts, and the first such child ends the wait with BindFoundDrive's result.
BOOL MPTestOperationQC1100Sata::RescanDeviceNormal() {
  const wchar_t* where = L"MPTestOperationQC1100Sata::RescanDeviceNormal";
  const int rounds = m_nRebootTimeout * 2 / kRescanRoundMs;
  for (int round = 0; round < rounds; ++round) {
    Sleep(kRescanRoundMs);
    CArray<DEVINST, DEVINST> children;
    (void)GetAllChildDevice(m_pSsd->m_parentInst, children);
    for (INT_PTR i = 0; i < children.GetSize(); ++i) {
      if (!m_bWithBridge && !IsQxDisk(children[i])) continue;
      return BindFoundDrive(children[i], where);
    }
  }
  DebugPrint(L"%s -> [DUT %d] Scan device timeout\n", where, m_nDut);
  return 0;
}

BOOL MPTestOperationQC1100Sata::FindAgain(const CString& title,
                                          BOOL (MPTestOperationQC1100Sata::*rescan)()) {
  (void)DeviceOperation::RescanDevices();
  const BOOL found = (this->*rescan)();
  SetDeviceInfo(GetMessageText(found ? kTextPass : kTextRescanFail), title.GetString());
  return found;
}

BOOL MPTestOperationQC1100Sata::RebootBehindBridge(const CString& title, int mode, int waitMs) {
  // The hub port must be looked up while the bridge is still present, since the wait after the
  // reboot probes only that port; either failure reports reboot fail.
  if (!GetHubPortInfo() || !RebootDevice(mode, waitMs)) {
    SetDeviceInfo(GetMessageText(kTextRebootFail), title.GetString());
    return 0;
  }
  return FindAgain(title, &MPTestOperationQC1100Sata::RescanDeviceWithUsbSataBridge);
}

BOOL MPTestOperationQC1100Sata::RebootAndRescanNormal(StepRun& run, int mode) {
  if (!RebootInStep(run, mode, m_nRebootTimeout)) return 0;
  return FindAgain(run.Title(), &MPTestOperationQC1100Sata::RescanDeviceNormal);
}

BOOL MPTestOperationQC1100Sata::ResetDevice(int /*mode*/) {
  if (m_bWithBridge) return 0;
  return BehindUsbSataBridge() ? ResetDeviceWithUsbSataBridge() : ResetDeviceDirect();
}

BOOL MPTestOperationQC1100Sata::ResetDeviceWithUsbSataBridge() {
  return RunStep(MP_STEP_RESET_DEVICE, StepFrame::HelpersOpen(), [this](StepRun& run) {
    // Pauses twice m_nRebootTimeout after the reboot, where the ROM reset behind a bridge pauses
    // once.
    return RebootBehindBridge(run.Title(), kRebootToFirmware, 2 * m_nRebootTimeout);
  });
}

BOOL MPTestOperationQC1100Sata::ResetDeviceDirect() {
  return RunStep(MP_STEP_RESET_DEVICE, StepFrame::HelpersOpen(), [this](StepRun& run) -> BOOL {
    if (!RebootDevice(kRebootToFirmware, 2 * m_nRebootTimeout)) {
      SetDeviceInfo(GetMessageText(kTextRebootFail), run.Title().GetString());
      return 0;
    }
    // Finds the drive again through RescanDevice, so its bridge checks pick the rescan.
    return FindAgain(run.Title(), &MPTestOperationQC1100Sata::RescanDevice);
  });
}

BOOL MPTestOperationQC1100Sata::ResetDeviceToRomCode() {
  return m_bWithBridge || BehindUsbSataBridge() ? ResetDeviceToRomCodeWithUsbSataBridge()
                                                : ResetDeviceToRomCodeDirect();
}

BOOL MPTestOperationQC1100Sata::ResetDeviceToRomCodeWithUsbSataBridge() {
  return RunStep(MP_STEP_RESET_DEVICE_TO_ROM_CODE,
                 {.mode = StepFrame::Mode::RomReset, .opener = StepFrame::Opener::Helpers},
                 [this](StepRun& run) {
                   return RebootBehindBridge(run.Title(), kRebootToRom, m_nRebootTimeout);
                 });
}

BOOL MPTestOperationQC1100Sata::ResetDeviceToRomCodeDirect() {
  return RunStep(MP_STEP_RESET_DEVICE_TO_ROM_CODE,
                 {.mode = StepFrame::Mode::RomReset, .opener = StepFrame::Opener::Helpers},
                 [this](StepRun& run) { return RebootAndRescanNormal(run, kRebootToRom); });
}

BOOL MPTestOperationQC1100Sata::ResetDeviceToSpiCode() {
  return m_bWithBridge ? 0 : ResetDeviceToSpiCodeDirect();
}

BOOL MPTestOperationQC1100Sata::ResetDeviceToSpiCodeDirect() {
  return RunStep(MP_STEP_RESET_DEVICE_TO_SPI_CODE, StepFrame::HelpersOpen(),
                 [this](StepRun& run) { return RebootAndRescanNormal(run, kRebootToSpiCode); });
}
