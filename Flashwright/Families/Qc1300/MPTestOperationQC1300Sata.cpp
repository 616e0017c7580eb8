// MPTestOperationQC1300Sata: the line's controller addresses and file names.
#include "Qc1300/MPTestOperationQC1300Sata.h"

#include "ControllerAddresses.h"
#include "DebugPrint.h"

// The default constructor passes the QC1300's own addresses to the protected one; classes further
// down the line pass theirs.
MPTestOperationQC1300Sata::MPTestOperationQC1300Sata()
    : MPTestOperationQC1300Sata(kQc1300Addresses) {}

// The base takes the addresses first; then the line's firmware and bank image names and the system
// block's address are set.
MPTestOperationQC1300Sata::MPTestOperationQC1300Sata(const ControllerAddresses& addresses)
    : MPTestOperation(addresses) {
  m_strFwFileName = L"QC1300.bin";
  m_strBankImageName = L"bank_imem.ram";
  m_dwSblkAddress = kQc1300SblkAddress;
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1300Sata::MPTestOperationQC1300Sata");
}

MPTestOperationQC1300Sata::~MPTestOperationQC1300Sata() = default;
