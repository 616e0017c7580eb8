// MPTestOperationQC1300Sata: the line's controller addresses and file names,
// and the NOR's bank-mapping word cleared before a new detection.
#include "Qc1300/MPTestOperationQC1300Sata.h"

#include "DriveSession.h"
#include "Qc1300/Qc1300Addresses.h"
#include "QrxSSD.h"
#include "define.h"

MPTestOperationQC1300Sata::MPTestOperationQC1300Sata() {
  m_strFwFileName = L"QC1300.bin";
  m_strBankImageName = L"bank_imem.ram";
  m_dwSblkAddress = qc1300::kSblkAddress;
  m_dwConfigAddress = 0xAFF06000;
  m_dwBanka1Address = 0x80100000;
  m_dwFcTableAddress = 0x8011E000;
  m_dwBankImageAddress = 0xC0002040;
  m_dwLlfRespStateAddress = qc1300::kLlfResponse;
  m_dwFlashIdAddress = qc1300::kFlashIdBlock;
  m_dwFailInfoCountAddress = 0xAFF0041C;
  m_dwFailInfoAddress = 0xAFF00420;
  m_dwSpiStagingAddress = 0xC0000000;
  m_dwDlSpiLoaderAddress = 0x80100000;
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1300Sata::MPTestOperationQC1300Sata");
}

MPTestOperationQC1300Sata::~MPTestOperationQC1300Sata() = default;

BOOL MPTestOperationQC1300Sata::ClearBankMapping() {
  const wchar_t* where = L"MPTestOperationQC1300Sata::ClearBankMapping";
  const DriveSession session(m_pSsd);
  if (!session.IsOpen()) return 0;
  BYTE word[4] = {};
  if (!m_pSsd->DeviceReadReg(qc1300::kSpiBankMappingWord, sizeof word, word)) {
    DebugPrint(L"%s -> [DUT %d] Read register(0x%08x) fail\n", where, m_nDut,
               qc1300::kSpiBankMappingWord);
    return 0;
  }
  // A blank word: the NOR holds no mapping of an earlier part.
  if (word[0] == 0xFF && word[1] == 0xFF && word[2] == 0xFF && word[3] == 0xFF) return 1;
  if (!m_pSsd->DeviceEraseNor(0)) {
    DebugPrint(L"%s -> [DUT %d] erase nor flash fail\n", where, m_nDut);
    return 0;
  }
  return 1;
}

// The SPI steps and the resets of this line are not in this build yet:
// they refuse.
BOOL MPTestOperationQC1300Sata::PatchForVersionA() {
  return ReportNotAvailable(L"MPTestOperationQC1300Sata::PatchForVersionA");
}
BOOL MPTestOperationQC1300Sata::UnlockSpi() {
  return ReportNotAvailable(L"MPTestOperationQC1300Sata::UnlockSpi");
}
BOOL MPTestOperationQC1300Sata::ResetDevice(int, int) {
  return ReportNotAvailable(L"MPTestOperationQC1300Sata::ResetDevice");
}
