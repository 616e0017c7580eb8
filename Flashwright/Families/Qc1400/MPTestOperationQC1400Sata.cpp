// MPTestOperationQC1400Sata and its edition B: the controller's addresses.
#include <cstring>

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "Qc1400/MPTestOperationQC1400Sata.h"
#include "Qc1400/MPTestOperationQC1400SataVb.h"

// Delegates with the QC1400 addresses; later families use the protected constructor with their
// own.
MPTestOperationQC1400Sata::MPTestOperationQC1400Sata()
    : MPTestOperationQC1400Sata(kQc1400Addresses) {}

MPTestOperationQC1400Sata::MPTestOperationQC1400Sata(const ControllerAddresses& addresses)
    : MPTestOperationQC1300SataVc(addresses) {
  m_strFwFileName = L"QC1400.bin";
  m_strBankImageName = L"bank_imem.ram";
  // The bank counts and tables start at zero.
  m_nCheckBankCount = 0;
  m_nBankCount = 0;
  m_nCh0CeCount = 0;
  m_nCh1CeCount = 0;
  std::memset(m_checkBanks, 0, sizeof m_checkBanks);
  std::memset(m_bankTable, 0, sizeof m_bankTable);
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1400Sata::MPTestOperationQC1400Sata");
}

MPTestOperationQC1400Sata::~MPTestOperationQC1400Sata() = default;

MPTestOperationQC1400SataVb::MPTestOperationQC1400SataVb()
    : MPTestOperationQC1400SataVb(kQc1400Addresses) {}

MPTestOperationQC1400SataVb::MPTestOperationQC1400SataVb(const ControllerAddresses& addresses)
    : MPTestOperationQC1400Sata(addresses) {
  // Edition B differs from the QC1400 class only in starting with m_bSpiDetected set to 1.
  m_bSpiDetected = 1;
}

MPTestOperationQC1400SataVb::~MPTestOperationQC1400SataVb() = default;
