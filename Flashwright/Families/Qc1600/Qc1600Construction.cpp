// MPTestOperationQC1600Sata: the controller's addresses and file names.
#include "Qc1600/MPTestOperationQC1600Sata.h"

#include "define.h"

// This constructor sets the QC1600's controller addresses directly rather than from an address
// table. It covers the system block, LLF parameters and response, configuration, banka1, FC table,
// bank image, failure information and SPI staging.
MPTestOperationQC1600Sata::MPTestOperationQC1600Sata() {
  m_strFwFileName = L"QC1600.bin";
  m_strBankImageName = L"bank_imem.ram";
  m_strDlSpiLoaderPattern = L"QC1600A_banka1_llf*.ram";
  m_dwSblkAddress = 0xA0245000;
  m_dwLlfParamAddress = 0xC000ED00;
  m_dwConfigAddress = 0xC000FDA0;
  // The banka1 image and the DL-SPI loader below share the load address 0x80100000.
  m_dwBanka1Address = 0x80100000;
  m_dwFcTableAddress = 0xC000C800;
  m_dwBankImageAddress = 0xCFFF0000;
  m_dwLlfRespStateAddress = 0xC0006810;
  // The flash ID block and the failure entries both start at 0xC0006820, just after the failure
  // count word at 0xC000681C. SetFlashIdAddress can later set the flash ID address for the drive's
  // mode.
  m_dwFlashIdAddress = 0xC0006820;
  m_dwFailInfoCountAddress = 0xC000681C;
  m_dwFailInfoAddress = 0xC0006820;
  m_dwSpiStagingAddress = 0xD0000000;
  m_dwDlSpiLoaderAddress = 0x80100000;
  m_nCheckBankCount = 0;
  m_nBankCount = 0;
  m_nCh0CeCount = 0;
  m_nCh1CeCount = 0;
  for (FlashPosition& bank : m_checkBanks) bank = {};
  for (FlashPosition& bank : m_bankTable) bank = {};
  m_bSpiDetected = 0;
  m_bSpiTagChanged = 0;
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1600Sata::MPTestOperationQC1600Sata");
}

MPTestOperationQC1600Sata::~MPTestOperationQC1600Sata() = default;
