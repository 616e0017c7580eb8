// MPTestOperationQC1300Sata: the line's controller addresses and file names.
#include "Qc1300/MPTestOperationQC1300Sata.h"

#include "Qc1300/Qc1300Addresses.h"
#include "define.h"

// Sets the firmware and bank image file names and the controller addresses used by the download,
// configuration and flash-ID steps. Some addresses come from the shared qc1300 constants, the
// others are literals here.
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
