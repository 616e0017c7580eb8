/*
 * Writes the QC1100 constants onto an operation: the fixed firmware file name, the caller's bank
 * image name, and the loader and LLF addresses; the flash ID and fail info addresses share one
 * value.
 */
#include "Qc1100/Qc1100Controller.h"

namespace Qc1100 {

void SetControllerConstants(MPTestOperation& operation, const wchar_t* bankImageName) {
  operation.m_strFwFileName = L"QC1100.bin";
  operation.m_strBankImageName = bankImageName;
  operation.m_dwConfigAddress = 0x8021F000;
  operation.m_dwBanka1Address = 0x80100000;
  operation.m_dwBankImageAddress = 0x100000;
  operation.m_dwLlfRespStateAddress = 0xAFF03850;
  operation.m_dwFlashIdAddress = 0xAFF03860;
  operation.m_dwFailInfoCountAddress = 0xAFF0385C;
  operation.m_dwFailInfoAddress = 0xAFF03860;
}

}  // namespace Qc1100
