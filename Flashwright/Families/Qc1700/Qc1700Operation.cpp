// The QC1700's addresses: its loader sits at 0x80200000, its tables and LLF
// response in SRAM from 0xA1000000. The QC1500's two further LLF words and
// low-power setting stay as they are.
#include "Qc1700/MPTestOperationQC1700Nvme.h"
#include "QrxSSD.h"
#include "define.h"

namespace {

void SetAddresses(MPTestOperation& op) {
  op.m_dwLlfParamAddress = 0xA00E0600;
  op.m_dwConfigAddress = 0xA10035A0;
  op.m_dwBanka1Address = 0x80200000;
  op.m_dwFcTableAddress = 0xA1000000;
  op.m_dwBankImageAddress = 0xA2000000;
  op.m_dwLlfRespStateAddress = 0xA103C010;
  op.m_dwFlashIdAddress = 0xA103C020;
  op.m_dwFailInfoCountAddress = 0xA103C01C;
  op.m_dwFailInfoAddress = 0xA103C020;
  op.m_dwSpiStagingAddress = 0xA2000000;
  op.m_dwDlSpiLoaderAddress = 0x80100000;
}

}  // namespace

MPTestOperationQC1700Nvme::MPTestOperationQC1700Nvme() {
  DebugPrint(L"%s -> \n", L"MPTestOperationQC1700Nvme::MPTestOperationQC1700Nvme");
  m_strFwFileName = L"QC1700.bin";
  m_strDlSpiLoaderPath = L"QC1700_banka1_llf*.ram";
  SetAddresses(*this);
}

MPTestOperationQC1700Nvme::~MPTestOperationQC1700Nvme() = default;

void MPTestOperationQC1700Nvme::ResetMPAddress() {
  DebugPrint(L"%s -> [DUT %d] DramLess: %d\n", L"MPTestOperationQC1700Nvme::ResetMPAddress", m_nDut,
             m_pSsd != nullptr ? m_pSsd->m_bDramLess : 0);
  SetAddresses(*this);
}

BOOL MPTestOperationQC1700Nvme::GetSblkInfo() {
  const wchar_t* where = L"MPTestOperationQC1700Nvme::GetSblkInfo";
  DebugPrint(L"%s -> \n", where);
  DebugPrint(L"%s -> Flash type: %S\n", where, m_pSsd->m_szFlashType);
  m_bSblkInfoValid = 1;
  (void)m_pSsd->DeviceClose();
  return 1;
}
