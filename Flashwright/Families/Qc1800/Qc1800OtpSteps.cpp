// MPTestOperationQC1800Sata: the settings and the low-power tag in OTP
// words, reached through the facade's efuse access.
#include "DebugPrint.h"
#include "MessageText.h"
#include "NandFlashConfig.h"
#include "Qc1800/MPTestOperationQC1800Sata.h"
#include "Qc1800/Qc1800Otp.h"
#include "QrxSSD.h"
#include "StepFrame.h"
#include "StepTextIds.h"

// The three words in slot order. The mapping starts at 0, so it stays 0 unless the configuration
// lookup writes it. The ROM word is generated anew on each call.
void MPTestOperationQC1800Sata::WantedOtpSettings(DWORD wanted[3]) {
  wanted[0] = NandFlashConfig::FlashTypeValue;
  wanted[1] = 0;
  (void)NandFlashConfig::GetConfigValue(CString(L"SYS_BANKMAPPING"), &wanted[1]);
  wanted[2] = GenNewRomConfigValue();
}

BOOL MPTestOperationQC1800Sata::CheckFlashTypeInOtp() {
  const wchar_t* where = L"MPTestOperationQC1800Sata::CheckFlashTypeInOtp";
  DWORD wanted[3];
  WantedOtpSettings(wanted);
  DebugPrint(L"%s -> [DUT %d] otp setting: 0x%08x 0x%08x 0x%08x\n", where, m_nDut, wanted[0],
             wanted[1], wanted[2]);
  // Sets m_bOtpSettingReady, which RunSettings reads to decide whether the GPIO state still has to
  // be asked. RunChain clears the flag before each chain.
  return RunStep(MP_STEP_CHECK_FLASH_TYPE,
                 {.begin = StepFrame::Begin::BeforeBody, .end = StepFrame::End::AfterClose},
                 [&](StepRun& run) -> BOOL {
                   const CString& title = run.Title();
                   switch (qc1800::CheckSettingSlots(Otp(where), wanted)) {
                     case qc1800::SlotCheck::Ready:
                       SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                       m_bOtpSettingReady = 1;
                       return 1;
                     case qc1800::SlotCheck::Empty:
                       SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                       m_bOtpSettingReady = 0;
                       return 1;
                     // No slot tagged or empty: what an earlier check found stands.
                     case qc1800::SlotCheck::Undecided:
                       SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
                       return 1;
                     // Other tagged settings occupy the first deciding slot, so the drive's OTP
                     // does not match this configuration and the step fails.
                     case qc1800::SlotCheck::Other:
                       SetDeviceInfo(GetMessageText(kTextNoFlashType), title.GetString());
                       m_bOtpSettingReady = 0;
                       return 0;
                     // A failed read leaves the flag as it was and fails the step.
                     case qc1800::SlotCheck::ReadFailed:
                       SetDeviceInfo(GetMessageText(kTextReadEfuseFail), title.GetString());
                       return 0;
                   }
                   return 0;
                 });
}

// The returned callbacks hold `this` and `where`. `where` is always a string literal here, so the
// log lambda stays valid after the call. A nonzero BOOL from the facade becomes true.
qc1800::OtpAccess MPTestOperationQC1800Sata::Otp(const wchar_t* where) {
  return {.read = [this](int index, DWORD* value) { return m_pSsd->ReadEfuse(index, value) != 0; },
          .write = [this](int index, DWORD value) { return m_pSsd->WriteEfuse(index, value) != 0; },
          .log =
              [this, where](const CString& line) {
                DebugPrint(L"%s -> [DUT %d] %s", where, m_nDut, line.GetString());
              }};
}

BOOL MPTestOperationQC1800Sata::WriteSettingToOtp() {
  const wchar_t* where = L"MPTestOperationQC1800Sata::WriteSettingToOtp";
  DWORD wanted[3];
  WantedOtpSettings(wanted);
  DebugPrint(L"%s -> [DUT %d] ProgramOtp: %d\n", where, m_nDut, m_bProgramEfuse);
  DebugPrint(L"%s -> [DUT %d] Otp setting: 0x%08x 0x%08x 0x%08x\n", where, m_nDut, wanted[0],
             wanted[1], wanted[2]);
  // Unlike the check, this writes: an empty slot takes the wanted words and a slot tagged with
  // other settings is blanked, before the slot is read again.
  return RunStep(
      MP_STEP_SET_FLASH_TYPE,
      {.begin = StepFrame::Begin::BeforeBody, .end = StepFrame::End::AfterClose},
      [&](StepRun& run) -> BOOL {
        const CString& title = run.Title();
        int failedIndex = 0;
        switch (qc1800::WriteSettingSlots(Otp(where), wanted, &failedIndex)) {
          case qc1800::SlotWriteResult::Ready:
            SetDeviceInfo(GetMessageText(kTextPass), title.GetString());
            return 1;
          case qc1800::SlotWriteResult::ReadFailed:
            SetDeviceInfo(GetMessageText(kTextReadEfuseFail), title.GetString());
            return 0;
          case qc1800::SlotWriteResult::WriteFailed:
            // The failing word's index goes into the message, so the log names which OTP word
            // refused the write.
            SetDeviceInfo(GetMessageText(kTextWriteEfuseFail), title.GetString(), failedIndex);
            return 0;
          case qc1800::SlotWriteResult::RanOut:
            SetDeviceInfo(GetMessageText(kTextFailWith), title.GetString(), L"Setting Ran Out!");
            return 0;
        }
        return 0;
      });
}

// The value comes from LowPowerSetting. Only its low 16 bits reach OTP, as PutLowPower stores.
BOOL MPTestOperationQC1800Sata::SetLpInOtp() {
  const wchar_t* where = L"MPTestOperationQC1800Sata::SetLpInOtp";
  const DWORD lowPower = LowPowerSetting();
  return RunStep(
      MP_STEP_SET_FLASH_TYPE, {.end = StepFrame::End::AfterClose}, [&](StepRun& run) -> BOOL {
        const CString& title = run.Title();
        const qc1800::LowPowerResult result = qc1800::PutLowPower(Otp(where), lowPower);
        // NoWordLeft is the one failure given its own log line, because the message shown is the
        // same for all of them.
        if (result == qc1800::LowPowerResult::NoWordLeft)
          DebugPrint(L"%s -> [DUT %d] No low power word left\n", where, m_nDut);
        // Every failure of the low-power words shows as the open failure.
        SetDeviceInfo(
            GetMessageText(result == qc1800::LowPowerResult::Done ? kTextPass : kTextOpenFail),
            title.GetString());
        return result == qc1800::LowPowerResult::Done ? 1 : 0;
      });
}
