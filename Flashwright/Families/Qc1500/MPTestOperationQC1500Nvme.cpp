// MPTestOperationQC1500Nvme: the line's file names and controller addresses;
// each flow and flash detection starts from them again, with the line's
// low-power setting.
#include "Qc1500/MPTestOperationQC1500Nvme.h"

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "QrxSSD.h"

namespace {

constexpr int kLowPowerSetting = -27;

}  // namespace

MPTestOperationQC1500Nvme::MPTestOperationQC1500Nvme()
    : MPTestOperationQC1500Nvme(kQc1500Addresses) {}

MPTestOperationQC1500Nvme::MPTestOperationQC1500Nvme(const ControllerAddresses& addresses)
    : MPTestOperationQC1200Nvme(addresses) {
  m_strFwFileName = L"QC1500.bin";
  m_strBankImageName = L"bank_imem.ram";
}

MPTestOperationQC1500Nvme::~MPTestOperationQC1500Nvme() = default;

void MPTestOperationQC1500Nvme::ResetMPAddress() {
  DebugPrint(L"%s -> [DUT %d] DramLess: %d\n", L"MPTestOperationQC1500Nvme::ResetMPAddress", m_nDut,
             m_pSsd != nullptr ? m_pSsd->m_bDramLess : 0);
  UseAddresses(kQc1500Addresses);
  m_nLowPower = kLowPowerSetting;
}
