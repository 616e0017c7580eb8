// The QC1500 line's flows. A drive running its full firmware takes the
// whole-system chain: the LLF mode patch, which the controller keeps across
// the power cycle so that the drive then runs its SPI code. The normal chain
// destroys the system block, and stops for a power cycle after the tag is
// cleared (SPI code) and after the SPI download; its LLF part writes the
// settings into the OTP when the flash part was known only by its padded ID.
#include "DeviceState.h"
#include "MessageText.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"
#include "define.h"

namespace {

constexpr int kChainSteps = 10;
constexpr int kRomResetSteps = 15;
// The controller register whose bits 5-7 keep the drive in LLF mode.
constexpr DWORD kModePatchRegister = 0xFF501020;
constexpr DWORD kModePatchBits = 0xE0;
constexpr DWORD kModePatchSettleMs = 1000;
constexpr int kLlfModeOn = 1;
constexpr int kLowPowerSetting = -27;

}  // namespace

MPTestOperationQC1500Nvme::MPTestOperationQC1500Nvme() {
  m_strFwFileName = L"QC1500.bin";
  m_strBankImageName = L"bank_imem.ram";
  SetLlfAddresses();
  m_dwSpiStagingAddress = 0xAD000000;
  m_dwDlSpiLoaderAddress = 0x80100000;
}

MPTestOperationQC1500Nvme::~MPTestOperationQC1500Nvme() = default;

void MPTestOperationQC1500Nvme::ResetMPAddress() {
  DebugPrint(L"%s -> [DUT %d] DramLess: %d\n", L"MPTestOperationQC1500Nvme::ResetMPAddress", m_nDut,
             m_pSsd != nullptr ? m_pSsd->m_bDramLess : 0);
  SetLlfAddresses();
  m_nLowPower = kLowPowerSetting;
}

void MPTestOperationQC1500Nvme::SetLlfAddresses() {
  m_dwLlfParamAddress = 0xA0122040;
  m_dwConfigAddress = 0xAC003520;
  m_dwBanka1Address = 0x80100000;
  m_dwFcTableAddress = 0xAC000000;
  m_dwBankImageAddress = 0xACFD4000;
  m_dwLlfRespStateAddress = 0xAC00D550;
  m_dwFlashIdAddress = 0xAC00D560;
  m_dwFailInfoCountAddress = 0xAC00D55C;
  m_dwFailInfoAddress = 0xAC00D560;
}

BOOL MPTestOperationQC1500Nvme::StartMPNormalWithoutBridge() {
  ResetMPAddress();
  m_nStep = 0;
  m_nStepCount = kChainSteps;
  DebugPrint(L"%s -> [DUT %d] Current state: %d\n",
             L"MPTestOperationQC1500Nvme::StartMPNormalWithoutBridge", m_nDut, m_nStartState);
  bool spiPart = m_nStartState != DEVICE_STATE_SPI_DONE;
  if (spiPart && m_nStartState != DEVICE_STATE_ROM_RESET_DONE && m_bDlMode) {
    if (!ChainStep(DestroySblock())) return FinishChain(0, 0);
    if (m_bEaMode) {
      // The SPI code runs: it loses its tag, and the next power-on starts
      // the ROM code.
      const bool passed =
          ChainStep(DownloadBanka1()) && ChainStep(SwitchToLlfMode()) && ChainStep(ClearSpiTag());
      return passed ? StopForPowerCycle(DEVICE_STATE_ROM_RESET_DONE) : FinishChain(0, 0);
    }
    if (!ChainStep(SwitchToLlfMode())) return FinishChain(0, 0);
  }
  if (spiPart && m_bDlMode) {
    const bool passed = ChainStep(DownloadSpi()) && ChainStep(WriteSettingToSip());
    return passed ? StopForPowerCycle(DEVICE_STATE_SPI_DONE) : FinishChain(0, 0);
  }
  // The request that found the part ended before the power cycle.
  if (!m_bDlMode) RestoreOtpUpdatePadding();
  return FinishLlfPart(
      m_bDlMode ? ChainStep(CheckFlashType())
                : (!m_bProgramEfuse || m_bOtpUpdatePadding != 1 || ChainStep(WriteSettingToOtp())));
}

BOOL MPTestOperationQC1500Nvme::StartMPWholeSystemWithoutBridge() {
  ResetMPAddress();
  m_nStep = 0;
  m_nStepCount = kChainSteps;
  if (!ChainStep(SwitchToLlfMode())) return FinishChain(0, 0);
  return StopForPowerCycle(DEVICE_STATE_LLF_MODE_SET);
}

BOOL MPTestOperationQC1500Nvme::StartRomResetFlowWithoutBridge() {
  ResetMPAddress();
  m_nStepCount = kRomResetSteps;
  bool passed = true;
  if (!m_bWholeSystem) {
    passed = ChainStep(DestroySblock()) && (!m_bEaMode || ChainStep(DownloadBanka1()));
  }
  passed = passed && ChainStep(SwitchToLlfMode()) && ChainStep(ClearSpiTag());
  return FinishChain(passed ? 1 : 0, DEVICE_STATE_IDLE);
}

BOOL MPTestOperationQC1500Nvme::SwitchToLlfMode() {
  const auto patchAndSwitch = [this](StepRun& run) -> BOOL {
    const CString& title = run.Title();
    DWORD patch = 0;
    if (!m_pSsd->DeviceReadReg(kModePatchRegister, sizeof(patch), &patch)) {
      SetDeviceInfo(GetMessageText(kTextReadRegFail), title.GetString(), kModePatchRegister);
      return 0;
    }
    patch |= kModePatchBits;
    DebugPrint(L"%s -> [DUT %d] PatchValue = 0x%I64X\n",
               L"MPTestOperationQC1500Nvme::SwitchToLlfMode", m_nDut,
               static_cast<ULONGLONG>(patch));
    if (!m_pSsd->DeviceWriteReg(kModePatchRegister, sizeof(patch), &patch)) {
      SetDeviceInfo(GetMessageText(kTextWriteRegFail), title.GetString(), kModePatchRegister);
      return 0;
    }
    Sleep(kModePatchSettleMs);
    const BOOL passed = m_pSsd->DeviceSetFwMode(kLlfModeOn) ? 1 : 0;
    SetDeviceInfo(GetMessageText(passed ? kTextPass : kTextSetLlfModeFail), title.GetString());
    return passed;
  };
  return RunStep(MP_STEP_SWITCH_TO_LLF_MODE, {.openFailureEnds = true, .endsBeforeClose = false},
                 patchAndSwitch);
}
