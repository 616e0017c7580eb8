// MPTestOperationQC1200Sata: the update road of the QC1200's SATA drives.
#include <cwchar>

#include "MPTestOperationQC1200Sata.h"
#include "MessageText.h"
#include "Messages.h"
#include "OperationOwner.h"
#include "Qc1200UpdateImage.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "define.h"

namespace {

constexpr DWORD kPieceBytes = 0x10000;

}  // namespace

// The NVMe constructor sets the line's file names and addresses; the SATA
// drive uses the same.
MPTestOperationQC1200Sata::MPTestOperationQC1200Sata() = default;

MPTestOperationQC1200Sata::~MPTestOperationQC1200Sata() = default;

BOOL MPTestOperationQC1200Sata::LoadFwBinaryForUpdate() {
  return BuildQc1200UpdateImage(*this, Owner()->m_strFwPath, Qc1200ImageForm::Sata);
}

BOOL MPTestOperationQC1200Sata::CheckFwVerForUpdate() { return 1; }

BOOL MPTestOperationQC1200Sata::UpdateFirmware() {
  const wchar_t* where = L"MPTestOperationQC1200Sata::UpdateFirmware";
  BOOL result = 0;
  if (BeginUpdateStep([this] { return m_pSsd->DeviceOpen() != 0; })) {
    if (SendPieces(where, kPieceBytes, false) == 1) {
      // No bytes at the image's end: the drive checks the image and keeps
      // it for the next power-on.
      result = m_pSsd->DeviceFwDownload(m_nFwSize, 0, nullptr) ? 1 : 0;
      DebugPrint(L"%s -> [DUT %d] dataAlreadyTx: %d, bResult: %d....\n", where, m_nDut, m_nFwSize,
                 result);
      if (!result) SetDeviceInfo(L"%s", GetMessageText(kTextActivateFail));
    }
    (void)m_pSsd->DeviceClose();
  }
  StepEnd();
  PostResult(WM_UPDATE_FW_RESULT, result ? 0 : 1);
  return result;
}
