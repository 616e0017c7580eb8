// MPTestOperationQC1300Sata: the firmware update. The image is the firmware
// with its tables, the system block's image and the "TCRC" trailer; it goes
// down in 64 KiB pieces and a call without data ends it, after which the
// drive keeps it for its next power-on. Its version must match the drive's.
#include <cstring>

#include "DebugPrint.h"
#include "MessageText.h"
#include "Messages.h"
#include "OperationOwner.h"
#include "Qc1300/MPTestOperationQC1300Sata.h"
#include "QrxSSD.h"
#include "StepTextIds.h"
#include "UpdateImage.h"

namespace {

constexpr DWORD kVersionOffset = 0x31FC0;
constexpr int kVersionChars = 8;

// The version as compared: trimmed, lower case.
CString Normalized(CString text) {
  text.Trim();
  text.MakeLower();
  return text;
}

// Without its last two characters.
CString WithoutBuild(const CString& text) {
  return text.Left(text.GetLength() > 2 ? text.GetLength() - 2 : 0);
}

// Its first three and last four characters.
CString Outer(const CString& text) { return text.Left(3) + text.Right(4); }

}  // namespace

BOOL MPTestOperationQC1300Sata::LoadFwBinaryForUpdate() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::LoadFwBinaryForUpdate";
  const OperationOwner* dialog = Owner();
  if (dialog == nullptr) return 0;
  if (dialog->m_bFwFound && !UpdateFwPakagePath()) {
    DebugPrint(L"%s -> UpdateFwPakagePath fail\n", where);
    return 0;
  }
  // Refused before anything is read: a firmware that is not whole 512-byte
  // units (the drive would drop its tail and the trailer), one whose image
  // exceeds the buffer, and tables that reach the system block's image.
  return BuildUpdateImage(*this, dialog->m_strFwPath, UpdateImageForm::SataWithSystemBlock);
}

BOOL MPTestOperationQC1300Sata::CheckFwVerForUpdate() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::CheckFwVerForUpdate";
  char fileText[kVersionChars + 1] = {};
  std::memcpy(fileText, m_fwBuffer + kVersionOffset, kVersionChars);
  const char* deviceText =
      m_pSsd->m_szLlfFwVersion[0] != '\0' ? m_pSsd->m_szLlfFwVersion : m_pSsd->m_szFwRevision;
  const CString file = Normalized(CString(fileText));
  const CString device = Normalized(CString(deviceText));
  const CString fileOuter = Outer(file);
  const CString deviceOuter = Outer(device);
  DebugPrint(L"%s -> tempVerInFile: %s, tempVerInDevice: %s\n", where, fileOuter.GetString(),
             deviceOuter.GetString());
  if (WithoutBuild(file) != WithoutBuild(device) && fileOuter != deviceOuter) {
    DebugPrint(L"%s -> Firmware file is invalid for the selected device\n", where);
    DebugPrint(L"%s -> fwVerInFileStr = %s,fwVerInDeviceStr = %s\n", where, file.GetString(),
               device.GetString());
    return 0;
  }
  return 1;
}

BOOL MPTestOperationQC1300Sata::UpdateFirmware() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::UpdateFirmware";
  // An image of another firmware line never reaches the drive.
  if (!CheckFwVerForUpdate()) {
    SetDeviceInfo(L"%s", GetMessageText(kTextFirmwareInvalid));
    PostResult(WM_UPDATE_FW_RESULT, 1);
    return 0;
  }
  return UpdateWithEndCall(where, true);
}
