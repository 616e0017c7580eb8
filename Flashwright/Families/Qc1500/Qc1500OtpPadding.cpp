// The QC1500 line's padding flag across the power cycle. The request that
// finds the flash part (a drive running its full firmware) runs the
// whole-system chain and ends; the LLF part that writes the OTP runs in the
// request after the power cycle, on a new operation object. The flag
// therefore lives in the registry beside the LLF information, written
// whenever it changes.
#include "DebugPrint.h"
#include "DeviceState.h"
#include "Qc1500/MPTestOperationQC1500Nvme.h"
#include "QrxSSD.h"
#include "RegistryOp.h"

void MPTestOperationQC1500Nvme::KeepOtpUpdatePadding(int flag) {
  m_bOtpUpdatePadding = flag;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (registry.OpenKey(kFlashwrightRegistryKey)) {
    (void)registry.Write(kOtpUpdatePaddingValue, static_cast<DWORD>(flag));
  }
}

void MPTestOperationQC1500Nvme::RestoreOtpUpdatePadding() {
  const wchar_t* where = L"MPTestOperationQC1500Nvme::RestoreOtpUpdatePadding";
  DWORD flag = 0;
  CString kept;
  RegistryOp registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(kFlashwrightRegistryKey) || !registry.Read(kOtpUpdatePaddingValue, &flag)) {
    flag = 0;
  } else {
    (void)registry.Read(L"SerialNum", &kept);
  }
  // The OTP takes the settings once and for good: the flag counts only on
  // the drive the LLF information was saved for, never on a drive that
  // took its place across the power cycle.
  CString own(m_pSsd != nullptr ? m_pSsd->m_szSerialNumber : "");
  kept.Trim();
  own.Trim();
  const bool ownDrive = !kept.IsEmpty() && kept == own;
  if (flag == 1 && !ownDrive) {
    DebugPrint(L"%s -> [DUT %d] OTP update padding kept for serial %s, not %s\n", where, m_nDut,
               kept.GetString(), own.GetString());
  }
  m_bOtpUpdatePadding = flag == 1 && ownDrive ? 1 : 0;
  DebugPrint(L"%s -> [DUT %d] OTP update padding: %d\n", where, m_nDut, m_bOtpUpdatePadding);
}
