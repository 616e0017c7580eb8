// Changing the drive's personality: the reset into its ROM code through the
// ROM-reset word, the reboot command, the disable/enable cycle through the
// class installer, and the power-on patch of the NVMe drives.
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "SettingsSector.h"
#include "StepFrame.h"
#include "StepTextIds.h"
#include "discovery/DeviceInfoSetScope.h"

namespace {

// The ROM code starts the SPI code only while this word holds the download
// tag; 0 sends the drive to its ROM code at the next power-on.
constexpr DWORD kRomResetWord = SettingsSector::kEaAddress + SettingsSector::kTagOffset;
// Register that PatchForNvmeDevicePowerOn reads, clears of kPowerOnPatchBit and writes back.
constexpr DWORD kPowerOnPatchRegister = 0xFF601840;
constexpr DWORD kPowerOnPatchBit = 0x20000000;

}  // namespace

// Outside EA mode the step reports pass without touching the drive; in EA mode it zeroes the
// ROM-reset word, so the drive comes up in its ROM code at the next power-on.
BOOL MPTestOperation::ResetDeviceToRomCodeByReg() {
  const CString title = StepTitle(MP_STEP_RESET_DEVICE_TO_ROM_CODE);
  if (!m_bEaMode) {
    SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
    return 1;
  }
  return ResetToRomByWord(title);
}

// The lambda ignores its StepRun. A failed verified write returns 0 and does not set the pass
// text, and the step frame closes the drive after the body ends.
BOOL MPTestOperation::ResetToRomByWord(const CString& title) {
  return RunStep(title, {.mode = StepFrame::Mode::RomReset, .end = StepFrame::End::AfterClose},
                 [&](StepRun& /*run*/) -> BOOL {
                   if (!SetRegisterVerified(title, kRomResetWord, 0)) return 0;
                   SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                   return 1;
                 });
}

// Maps RunReboot's three outcomes onto the step without logging: an unopened drive goes through
// run.NotOpened, a refused reboot gets the reboot-fail text, and only a reboot that was sent
// returns 1.
BOOL MPTestOperation::RebootInStep(StepRun& run, int mode, int waitMs) {
  const RebootRun reboot = RunReboot(mode, waitMs, false);
  if (reboot == RebootRun::NotOpened) {
    run.NotOpened();
    return 0;
  }
  if (reboot == RebootRun::Refused) {
    SetDeviceInfo(GetMessageText(kTextRebootFail), run.Title().GetString());
    return 0;
  }
  return 1;
}

// The logged form of the reboot, which returns 1 only for RebootRun::Rebooted.
BOOL MPTestOperation::RebootDevice(int mode, int waitMs) {
  return RunReboot(mode, waitMs, true) == RebootRun::Rebooted ? 1 : 0;
}

// Opens a session just for the command and closes it before the wait, so the drive is not held
// open while it restarts. A negative waitMs waits 0 ms.
MPTestOperation::RebootRun MPTestOperation::RunReboot(int mode, int waitMs, bool logged) {
  const wchar_t* where = L"MPTestOperation::RebootDevice";
  DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    if (logged) DebugPrint(L"%s [DUT %d] Open device fail\n", where, m_nDut);
    return RebootRun::NotOpened;
  }
  if (logged) DebugPrint(L"%s -> [DUT %d] device mode: %d\n", where, m_nDut, mode);
  // Only the low byte of mode is sent, so a mode of 0x1203 sends 0x03.
  const bool rebooted = m_pSsd->DeviceReboot(mode & 0xFF) != 0;
  session.Close();
  if (!rebooted) {
    if (logged) DebugPrint(L"%s [DUT %d] Device reboot fail\n", where, m_nDut);
    return RebootRun::Refused;
  }
  Sleep(static_cast<DWORD>(waitMs > 0 ? waitMs : 0));
  return RebootRun::Rebooted;
}

// Enumerates every present device, finds the one with devInst and changes its state for the
// current configuration. It returns 0 for a failed enumeration, no match or a failed change, and
// also when the change waits for a system restart.
BOOL MPTestOperation::DisableEnable(DEVINST devInst, int enable) {
  const wchar_t* where = L"MPTestOperation::DisableEnable";
  const DeviceInfoSetScope set(DeviceInfoSetScope::AllPresent());
  if (!set.valid()) {
    DebugPrint(L"%s -> [DUT %d] Get device infolist fail, GetLastError: %d!\n", where, m_nDut,
               GetLastError());
    return 0;
  }
  SP_DEVINFO_DATA data;
  if (!set.Find(devInst, data)) {
    DebugPrint(L"%s -> [DUT %d] No device match\n", where, m_nDut);
    return 0;
  }
  if (!set.ChangeState(data, enable ? DICS_ENABLE : DICS_DISABLE, DICS_FLAG_CONFIGSPECIFIC)) {
    DebugPrint(L"%s -> [DUT %d] Fail to set state for the specific device, error: %u\n", where,
               m_nDut, GetLastError());
    return 0;
  }
  // A change that waits for Windows to restart has not happened yet.
  if (set.NeedsRestart(data)) {
    DebugPrint(L"%s -> [DUT %d] Need to reboot the system.....\n", where, m_nDut);
    return 0;
  }
  DebugPrint(L"%s -> [DUT %d] DisableEnableDevice: %d success!\n", where, m_nDut, enable);
  return 1;
}

// Runs up to tries disable attempts, waits waitMs, then runs up to tries enable attempts. A tries
// of 0 or less fails at once because no attempt runs. When the enable attempts fail, 0 is returned
// with the device left disabled.
BOOL MPTestOperation::DisableEnableDevice(DEVINST devInst, int waitMs, int tries) {
  const wchar_t* where = L"MPTestOperation::DisableEnableDevice";
  // The attempts follow each other without a pause.
  auto attempt = [&](int enable, const wchar_t* format) {
    for (int index = 0; index < tries; ++index) {
      DebugPrint(format, where, m_nDut, index);
      if (DisableEnable(devInst, enable)) return true;
    }
    return false;
  };
  if (!attempt(0, L"%s -> [DUT %d] Disable retry index: %d\n")) {
    DebugPrint(L"%s -> [DUT %d] Disable the device fail\n", where, m_nDut);
    return 0;
  }
  Sleep(static_cast<DWORD>(waitMs > 0 ? waitMs : 0));
  if (!attempt(1, L"%s -> [DUT %d] Enable retry index: %d\n")) {
    DebugPrint(L"%s -> [DUT %d] Enable the device fail\n", where, m_nDut);
    return 0;
  }
  return 1;
}

// Read-modify-write that clears only kPowerOnPatchBit and keeps the other bits, so 0x20000001 is
// written back as 0x00000001. It fails if the drive does not open or either register access fails.
BOOL MPTestOperation::PatchForNvmeDevicePowerOn() {
  const wchar_t* where = L"MPTestOperation::PatchForNvmeDevicePowerOn";
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) {
    DebugPrint(L"%s -> [DUT %d] Open device fail\n", where, m_nDut);
    return 0;
  }
  DWORD value = 0;
  if (!m_pSsd->DeviceReadReg(kPowerOnPatchRegister, sizeof(value), &value)) {
    DebugPrint(L"%s -> [DUT %d] Read register(0x%08x) fail\n", where, m_nDut,
               kPowerOnPatchRegister);
    return 0;
  }
  value &= ~kPowerOnPatchBit;
  if (!m_pSsd->DeviceWriteReg(kPowerOnPatchRegister, sizeof(value), &value)) {
    DebugPrint(L"%s -> [DUT %d] Write register(0x%08x) fail\n", where, m_nDut,
               kPowerOnPatchRegister);
    return 0;
  }
  return 1;
}
