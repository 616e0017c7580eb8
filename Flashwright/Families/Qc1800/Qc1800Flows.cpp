// MPTestOperationQC1800Sata: the MP chains. Unlike the QC1600's they keep
// the step count the reset left, keep no firmware log and post no final
// progress; without DL_MODE and EA mode the settings go to OTP (or are
// checked there, the GPIO state asked when OTP holds none).
#include "DebugPrint.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "Qc1800/MPTestOperationQC1800Sata.h"

namespace {

constexpr int kModeSettleMs = 3000;
// The LLF mode of a package whose drives need no switch into it.
constexpr int kLlfModeWithoutSwitch = 9;

}  // namespace

bool MPTestOperationQC1800Sata::RunSettings() {
  if (m_bDlMode || m_bEaMode) return ChainStep(CheckFlashType());
  if (!ChainStep(TryUnlockAndClearSpiTag())) return false;
  if (m_bProgramEfuse) {
    return ChainStep(WriteSettingToOtp()) && (!m_bProgramEfuseLowPower || ChainStep(SetLpInOtp()));
  }
  return ChainStep(CheckFlashTypeInOtp()) && (m_bOtpSettingReady || ChainStep(CheckGPIOState()));
}

bool MPTestOperationQC1800Sata::RunChain(const wchar_t* where, bool wholeSystem) {
  BeginQc1600Chain(where, 0);
  m_bOtpSettingReady = 0;
  int llfMode = 0;
  if (wholeSystem) {
    llfMode = NandFlashConfig::ConfigIni.GetValueInt("FW_SECTION", "LLFMode", 0);
    DebugPrint(L"%s -> [DUT %d] LLF Mode: %d\n", where, m_nDut, llfMode);
  }
  bool passed = ChainStep(AutoGenConfig());
  if (wholeSystem) {
    if (passed && llfMode != kLlfModeWithoutSwitch) {
      passed = ChainStep(SwitchToLlfMode());
      if (passed) Sleep(kModeSettleMs);
    }
    if (passed) {
      passed =
          ChainStep(SetLlfTag()) &&
          ChainStep(ResetDevice(m_bDlMode && m_bEaMode ? kRebootToRom : kRebootToFirmware, 0)) &&
          (!m_bDlMode || RunSpiPart());
    }
  } else if (passed && m_bDlMode) {
    passed = (!m_bEaMode || (ChainStep(SetLlfTag()) && ChainStep(ResetDevice(kRebootToRom, 0)))) &&
             ChainStep(SwitchToLlfMode()) && RunSpiPart();
  }
  return passed && RunSettings() && RunLlfPart(false);
}

BOOL MPTestOperationQC1800Sata::StartMPNormalWithoutBridge() {
  const BOOL result =
      RunChain(L"MPTestOperationQC1800Sata::StartMPNormalWithoutBridge", false) ? 1 : 0;
  PostToOwner(WM_MP_FINISHED, static_cast<WPARAM>(m_nDut), result);
  return result;
}

BOOL MPTestOperationQC1800Sata::StartMPWholeSystemWithoutBridge() {
  const BOOL result =
      RunChain(L"MPTestOperationQC1800Sata::StartMPWholeSystemWithoutBridge", true) ? 1 : 0;
  PostToOwner(WM_MP_FINISHED, static_cast<WPARAM>(m_nDut), result);
  return result;
}
