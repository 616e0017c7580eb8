// MPTestOperationQC1700Nvme: the QC1500 line's class with the QC1700's
// addresses (its loader at 0x80200000, its tables and LLF response in SRAM
// from 0xA1000000), which its reset keeps without the QC1500's low-power
// setting, and no system block to read.
#include "Qc1700/MPTestOperationQC1700Nvme.h"
#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "QrxSSD.h"

MPTestOperationQC1700Nvme::MPTestOperationQC1700Nvme()
    : MPTestOperationQC1500Nvme(kQc1700Addresses) {
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1700Nvme::MPTestOperationQC1700Nvme");
  m_strFwFileName = L"QC1700.bin";
  m_strDlSpiLoaderPath = L"QC1700_banka1_llf*.ram";
}

MPTestOperationQC1700Nvme::~MPTestOperationQC1700Nvme() = default;

void MPTestOperationQC1700Nvme::ResetMPAddress() {
  DebugPrint(L"%s -> [DUT %d] DramLess: %d\n", L"MPTestOperationQC1700Nvme::ResetMPAddress", m_nDut,
             m_pSsd != nullptr ? m_pSsd->m_bDramLess : 0);
  UseAddresses(kQc1700Addresses);
}

BOOL MPTestOperationQC1700Nvme::GetSblkInfo() {
  const wchar_t* where = L"MPTestOperationQC1700Nvme::GetSblkInfo";
  DebugPrint(L"%s -> \n", where);
  DebugPrint(L"%s -> Flash type: %S\n", where, m_pSsd->m_szFlashType);
  m_bSblkInfoValid = 1;
  (void)m_pSsd->DeviceClose();
  return 1;
}
