// MPTestOperationQC1400Sata and its edition B: the controller's addresses.
#include <cstring>

#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "Qc1400/MPTestOperationQC1400SataVb.h"
#include "define.h"

// Fills in the QC1400 firmware and bank image file names and its fixed controller addresses, then
// sets every bank and CE count to zero.
MPTestOperationQC1400Sata::MPTestOperationQC1400Sata() {
  m_strFwFileName = L"QC1400.bin";
  m_strBankImageName = L"bank_imem.ram";
  m_dwSpiStagingAddress = 0xC0000000;
  m_dwDlSpiLoaderAddress = 0x80100000;
  m_dwSblkAddress = 0xAFF05000;
  m_dwConfigAddress = 0x8021F000;
  m_dwBanka1Address = 0x80100000;
  m_dwFcTableAddress = 0x8011E000;
  m_dwBankImageAddress = 0xD0000000;
  m_dwLlfRespStateAddress = 0xAFF00410;
  m_dwFlashIdAddress = 0xAFF00420;
  m_dwFailInfoCountAddress = 0xAFF0041C;
  m_dwFailInfoAddress = 0xAFF00420;
  m_nCheckBankCount = 0;
  m_nBankCount = 0;
  m_nCh0CeCount = 0;
  m_nCh1CeCount = 0;
  // memset clears both whole arrays, so the bank tables start empty, matching the zero counts set
  // just above.
  std::memset(m_checkBanks, 0, sizeof m_checkBanks);
  std::memset(m_bankTable, 0, sizeof m_bankTable);
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1400Sata::MPTestOperationQC1400Sata");
}

MPTestOperationQC1400Sata::~MPTestOperationQC1400Sata() = default;

// The base constructor has already set these two addresses to the same values. This constructor
// starts with an SPI flash taken as present, which CheckSpiExist may later clear.
MPTestOperationQC1400SataVb::MPTestOperationQC1400SataVb() {
  m_bSpiDetected = 1;
  m_dwSpiStagingAddress = 0xC0000000;
  m_dwDlSpiLoaderAddress = 0x80100000;
}

MPTestOperationQC1400SataVb::~MPTestOperationQC1400SataVb() = default;
