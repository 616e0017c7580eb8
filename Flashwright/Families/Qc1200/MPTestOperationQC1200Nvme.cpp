// MPTestOperationQC1200Nvme: the line's file names and controller addresses,
// which follow where the drive keeps its loaders' tables.
#include "MPTestOperationQC1200Nvme.h"

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "QrxSSD.h"

MPTestOperationQC1200Nvme::MPTestOperationQC1200Nvme()
    : MPTestOperationQC1200Nvme(kQc1200DramLessAddresses) {}

MPTestOperationQC1200Nvme::MPTestOperationQC1200Nvme(const ControllerAddresses& addresses)
    : MPTestOperation(addresses) {
  m_strFwFileName = L"QC1200.bin";
  m_strBankImageName = L"bank_imem.ram";
}

MPTestOperationQC1200Nvme::~MPTestOperationQC1200Nvme() = default;

void MPTestOperationQC1200Nvme::ResetMPAddress() {
  const BOOL dramLess = m_pSsd->m_bDramLess;
  DebugPrint(L"%s -> [DUT %d] DramLess: %d\n", L"MPTestOperationQC1200Nvme::ResetMPAddress", m_nDut,
             dramLess);
  UseAddresses(dramLess ? kQc1200DramLessAddresses : kQc1200DramAddresses);
}
