/*
 * Gives the QC1100 NVMe controller its own LLF mode, resets, rescans and LLF init, on top of the
 * base built with the QC1100 addresses. With a bridge, the ROM reset returns 0, while the SPI
 * reset and the plain reset return 1 without touching the drive. Without a bridge, they run in
 * their direct form as framed steps that reboot the drive, find it again and cycle it through
 * disable and enable. Both rescans call RescanFirstChild with the same arguments apart from their
 * tag.
 */
#include "Qc1100/MPTestOperationQC1100Nvme.h"

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "DriveSession.h"
#include "MessageText.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

namespace {

constexpr int kDisableEnableTries = 3;
// The loader needs this long after its init before it answers.
constexpr int kLlfInitSettleMs = 3000;

}  // namespace

MPTestOperationQC1100Nvme::MPTestOperationQC1100Nvme() : MPTestOperation(kQc1100Addresses) {
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1100Nvme::MPTestOperationQC1100Nvme");
  m_strFwFileName = L"QC1100.bin";
  m_strBankImageName = L"nvme_bank_dram_pm.ram";
}

MPTestOperationQC1100Nvme::~MPTestOperationQC1100Nvme() = default;

BOOL MPTestOperationQC1100Nvme::RescanDeviceWithBridge() {
  return RescanFirstChild(L"MPTestOperationQC1100Nvme::RescanDeviceWithBridge", false);
}

BOOL MPTestOperationQC1100Nvme::RescanDeviceWithoutBridge() {
  return RescanFirstChild(L"MPTestOperationQC1100Nvme::RescanDeviceWithoutBridge", false);
}

BOOL MPTestOperationQC1100Nvme::RescanDevice() {
  return m_bWithBridge ? RescanDeviceWithBridge() : RescanDeviceWithoutBridge();
}

BOOL MPTestOperationQC1100Nvme::SwitchToLlfMode() {
  // The chain's next step posts the progress: this one begins none.
  return SetLlfModeOpened(StepTitle(MP_STEP_SWITCH_TO_LLF_MODE));
}

BOOL MPTestOperationQC1100Nvme::ResetDeviceToRomCode() {
  return m_bWithBridge ? 0 : ResetDeviceToRomCodeDirect();
}

BOOL MPTestOperationQC1100Nvme::ResetDeviceToRomCodeDirect() {
  return ResetToRomByWord(StepTitle(MP_STEP_RESET_DEVICE_TO_ROM_CODE));
}

BOOL MPTestOperationQC1100Nvme::ResetDeviceToSpiCode() {
  return m_bWithBridge ? 1 : ResetDeviceToSpiCodeDirect();
}

BOOL MPTestOperationQC1100Nvme::ResetDeviceToSpiCodeDirect() {
  return RunStep(MP_STEP_RESET_DEVICE_TO_SPI_CODE, StepFrame::HelpersOpen(),
                 [this](StepRun& run) -> BOOL {
                   if (!RebootInStep(run, kRebootToSpiCode, m_nRebootTimeout)) return 0;
                   return RescanAndCycle(run.Title(), m_nRebootTimeout);
                 });
}

BOOL MPTestOperationQC1100Nvme::ResetDevice(int /*mode*/) {
  return m_bWithBridge ? 1 : ResetDeviceDirect();
}

BOOL MPTestOperationQC1100Nvme::ResetDeviceDirect() {
  return RunStep(MP_STEP_RESET_DEVICE, StepFrame::HelpersOpen(), [this](StepRun& run) -> BOOL {
    // Pauses m_nStartTime after the reboot command, and m_nResetDeviceTimeout bounds the disable
    // and enable that follow; the SPI reset uses m_nRebootTimeout for both.
    if (!RebootDevice(kRebootToFirmware, m_nStartTime)) {
      SetDeviceInfo(GetMessageText(kTextRebootFail), run.Title().GetString());
      return 0;
    }
    return RescanAndCycle(run.Title(), m_nResetDeviceTimeout);
  });
}

// A failed rescan reports rescan fail and skips the cycle; otherwise the text is pass or
// disable-enable fail, following DisableEnableDevice's result with up to kDisableEnableTries
// tries.
BOOL MPTestOperationQC1100Nvme::RescanAndCycle(const CString& title, int timeoutMs) {
  if (!RescanDeviceWithoutBridge()) {
    SetDeviceInfo(GetMessageText(kTextRescanFail), title.GetString());
    return 0;
  }
  const BOOL result = DisableEnableDevice(m_pSsd->m_devInst, timeoutMs, kDisableEnableTries);
  SetDeviceInfo(GetMessageText(result ? kTextPass : kTextDisableEnableFail), title.GetString());
  return result;
}

BOOL MPTestOperationQC1100Nvme::LlfInit(int waitMs, int timeoutMs) {
  const wchar_t* where = L"MPTestOperationQC1100Nvme::LlfInit";
  DebugPrint(L"%s -> waitTime: %d, timeout: %d\n", where, waitMs, timeoutMs);
  // The step is begun before the body runs; waitMs is only logged here.
  return RunStep(MP_STEP_LLF_INIT, {.begin = StepFrame::Begin::BeforeBody}, [&](StepRun& run) {
    // This controller's loader settles for a fixed time, whatever the wait.
    return InitLlfAndAwait(run.Title(), where, kLlfInitSettleMs, timeoutMs);
  });
}
