// MPTestOperationQC1600Sata: the controller's addresses and file names.
#include "Qc1600/MPTestOperationQC1600Sata.h"

#include "ControllerAddresses.h"
#include "DebugPrint.h"

// The default constructor passes kQc1600Addresses to the address-taking constructor, so a plain
// QC1600 object always gets the QC1600 address table.
MPTestOperationQC1600Sata::MPTestOperationQC1600Sata()
    : MPTestOperationQC1600Sata(kQc1600Addresses) {}

// A derived family passes its own table here. Its constructor body runs after this one, so it can
// replace the file names and counts set below.
MPTestOperationQC1600Sata::MPTestOperationQC1600Sata(const ControllerAddresses& addresses)
    : MPTestOperationQC1400SataVb(addresses) {
  m_strFwFileName = L"QC1600.bin";
  m_strBankImageName = L"bank_imem.ram";
  m_strDlSpiLoaderPattern = L"QC1600A_banka1_llf*.ram";
  m_dwSblkAddress = kQc1600SblkAddress;
  m_nCheckBankCount = 0;
  m_nBankCount = 0;
  m_nCh0CeCount = 0;
  m_nCh1CeCount = 0;
  // Both position tables are reset to value-initialised entries before any detection fills them.
  for (FlashPosition& bank : m_checkBanks) bank = {};
  for (FlashPosition& bank : m_bankTable) bank = {};
  m_bSpiDetected = 0;
  m_bSpiTagChanged = 0;
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1600Sata::MPTestOperationQC1600Sata");
}

MPTestOperationQC1600Sata::~MPTestOperationQC1600Sata() = default;
