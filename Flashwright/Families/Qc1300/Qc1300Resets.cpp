// MPTestOperationQC1300Sata: the LLF mode with its pins, the reboots and the
// drive found again afterwards (on an AHCI port, or behind a USB-SATA bridge
// whose disable/enable brings a drive back that the bridge did not re-read),
// and the LLF init.
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"
#include "discovery/DeviceOperation.h"

namespace {

// Pin registers of the LLF mode: bit 2 set in the first and third, clear in
// the second.
constexpr DWORD kPinRegisterA = 0xFF500C04;
constexpr DWORD kPinRegisterB = 0xFF500C08;
constexpr DWORD kPinRegisterC = 0xFF500C00;
constexpr BYTE kPinBit = 0x04;
constexpr int kDisableEnableWaitMs = 1000;
constexpr int kDisableEnableTries = 1;
constexpr int kInitSettleMs = 2000;

}  // namespace

BOOL MPTestOperationQC1300Sata::SwitchToLlfMode() {
  const auto setPins = [this](StepRun&) {
    (void)SetLlfModePins();
    return StepGo::On;
  };
  // The mode is set on the helper's own session, which reports text 31 itself.
  return RunStep(MP_STEP_SWITCH_TO_LLF_MODE,
                 {.prepare = setPins, .opener = StepFrame::Opener::Helpers},
                 [&](StepRun& run) -> BOOL {
                   bool opened = false;
                   const BOOL result = SetLlfModeOpened(run.Title(), &opened);
                   if (!opened) run.NotOpenedReported();
                   return result;
                 });
}

BOOL MPTestOperationQC1300Sata::SetLlfModePins() {
  const DriveSession session(m_pSsd);
  // Each pin word is written only after it was read, and only when its bit
  // is not as the LLF mode needs it.
  auto pin = [&](DWORD address, bool set) {
    DWORD value = 0;
    if (!m_pSsd->DeviceReadReg(address, sizeof(value), &value)) return;
    const bool isSet = (value & kPinBit) != 0;
    if (isSet == set) return;
    value = set ? value | kPinBit : value & ~static_cast<DWORD>(kPinBit);
    (void)m_pSsd->DeviceWriteReg(address, sizeof(value), &value);
  };
  pin(kPinRegisterA, true);
  pin(kPinRegisterB, false);
  pin(kPinRegisterC, true);
  return 1;
}

BOOL MPTestOperationQC1300Sata::ResetDeviceToSpiCode() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::ResetDeviceToSpiCode";
  const bool bridge = m_pSsd->m_bUsbSataBridge != 0;
  const auto checkHubPort = [&](StepRun& run) {
    if (!bridge || GetHubPortInfo()) return StepGo::On;
    SetDeviceInfo(GetMessageText(kTextRebootFail), run.Title().GetString());
    return StepGo::StopAndEnd;
  };
  // The drive closes once it took the reboot; the step ends after.
  return RunStep(MP_STEP_RESET_DEVICE_TO_SPI_CODE,
                 {.prepare = checkHubPort, .end = StepFrame::End::AfterClose},
                 [&](StepRun& run) -> BOOL {
                   const bool rebooted = m_pSsd->DeviceReboot(kRebootToSpiCode) != 0;
                   run.Close();
                   if (!rebooted) {
                     DebugPrint(L"%s -> [DUT %d] Device reboot fail\n", where, m_nDut);
                     SetDeviceInfo(GetMessageText(kTextRebootFail), run.Title().GetString());
                     return 0;
                   }
                   Sleep(static_cast<DWORD>(m_nRebootTimeout > 0 ? m_nRebootTimeout : 0));
                   (void)DeviceOperation::RescanDevices();
                   return FindDriveAgain(
                       run.Title(), bridge ? RescanDeviceWithUsbSataBridge(0) : RescanDevice());
                 });
}

BOOL MPTestOperationQC1300Sata::FindDriveAgain(const CString& title, BOOL found) {
  SetDeviceInfo(GetMessageText(found ? kTextPass : kTextRescanFail), title.GetString());
  return found;
}

BOOL MPTestOperationQC1300Sata::ResetDevice(int mode, int toggleDone) {
  return m_pSsd->m_bUsbSataBridge ? ResetDeviceWithUsbSataBridge(mode, toggleDone)
                                  : ResetDeviceNormal(mode);
}

BOOL MPTestOperationQC1300Sata::ResetDeviceWithUsbSataBridge(int mode, int toggleDone) {
  DebugPrint(L"%s -> [DUT %d]\n", L"MPTestOperationQC1300Sata::ResetDeviceWithUsbSataBridge",
             m_nDut);
  return RunStep(MP_STEP_RESET_DEVICE, StepFrame::HelpersOpen(), [&](StepRun& run) -> BOOL {
    if (!GetHubPortInfo() || !RebootDevice(mode, m_nRebootTimeout)) {
      SetDeviceInfo(GetMessageText(kTextRebootFail), run.Title().GetString());
      return 0;
    }
    (void)DeviceOperation::RescanDevices();
    return FindDriveAgain(run.Title(), RescanDeviceWithUsbSataBridge(toggleDone));
  });
}

BOOL MPTestOperationQC1300Sata::ResetDeviceNormal(int mode) {
  return RunStep(MP_STEP_RESET_DEVICE, StepFrame::HelpersOpen(), [&](StepRun& run) -> BOOL {
    if (!RebootDevice(mode, m_nRebootTimeout)) {
      SetDeviceInfo(GetMessageText(kTextRebootFail), run.Title().GetString());
      return 0;
    }
    (void)DeviceOperation::RescanDevices();
    return FindDriveAgain(run.Title(), RescanDevice());
  });
}

BOOL MPTestOperationQC1300Sata::RescanDevice() {
  return m_pSsd->m_bUsbSataBridge ? RescanDeviceWithUsbSataBridge(0) : RescanDeviceWithSataPort();
}

BOOL MPTestOperationQC1300Sata::RescanDeviceWithUsbSataBridge() {
  return RescanDeviceWithUsbSataBridge(0);
}

BOOL MPTestOperationQC1300Sata::RescanDeviceWithUsbSataBridge(int toggleDone) {
  // The bridge is disabled and enabled once: when it shows the drive it had
  // before the reboot, or half-way when it shows none; only a drive shown
  // after that is taken.
  bool toggled = toggleDone != 0;
  return AwaitDiskOnHubPort(L"MPTestOperationQC1300Sata::RescanDeviceWithUsbSataBridge", false,
                            [&](DEVINST bridge, DEVINST disk, int round, int rounds) {
                              if (bridge == 0) return false;
                              if (disk != 0 && toggled) return true;
                              if (!toggled && (disk != 0 || round == rounds / 2)) {
                                (void)DisableEnableDevice(bridge, kDisableEnableWaitMs,
                                                          kDisableEnableTries);
                                toggled = true;
                              }
                              return false;
                            });
}

int MPTestOperationQC1300Sata::HubRescanHook() { return 0; }

BOOL MPTestOperationQC1300Sata::LlfInit(int waitTime, int timeout) {
  return m_bWithBridge ? LlfInitWithHub(waitTime, timeout) : LlfInitWithoutHub(waitTime, timeout);
}

BOOL MPTestOperationQC1300Sata::LlfInitWithoutHub(int waitTime, int timeout) {
  const wchar_t* where = L"MPTestOperationQC1300Sata::LlfInitWithoutHub";
  DebugPrint(L"%s -> waitTime: %d, timeout: %d\n", where, waitTime, timeout);
  return RunStep(MP_STEP_LLF_INIT, {}, [&](StepRun& run) -> BOOL {
    // A refused init is only logged: the polls tell whether it runs.
    if (!m_pSsd->DeviceLlfInit(kLlfInitAll, kLlfInitAll))
      DebugPrint(L"%s -> [DUT %d] Llf init fail\n", where, m_nDut);
    Sleep(kInitSettleMs);
    return AwaitInit(run.Title(), timeout);
  });
}

BOOL MPTestOperationQC1300Sata::LlfInitWithHub(int waitTime, int timeout) {
  const wchar_t* where = L"MPTestOperationQC1300Sata::LlfInitWithHub";
  DebugPrint(L"%s -> waitTime: %d, timeout: %d\n", where, waitTime, timeout);
  // The line's tools begin this step a second time once the drive is open.
  return RunStep(MP_STEP_LLF_INIT, {.begin = StepFrame::Begin::FirstAndBeforeBody},
                 [&](StepRun& run) -> BOOL {
                   if (!m_pSsd->DeviceLlfInit(kLlfInitAll, kLlfInitAll))
                     DebugPrint(L"%s -> [DUT %d] Llf init fail\n", where, m_nDut);
                   run.Close();
                   Sleep(kInitSettleMs);
                   (void)HubRescanHook();
                   if (!run.Open()) return 0;
                   return AwaitInit(run.Title(), timeout);
                 });
}

BOOL MPTestOperationQC1300Sata::AwaitInit(const CString& title, int timeout) {
  const int interval = m_nLlfPollInterval > 0 ? m_nLlfPollInterval : 1;
  return AwaitLlfCommand(title, timeout / interval, interval, L"LLF init get error, resp data:",
                         LlfErrorText::Category);
}
