// MPTestOperationQC1300SataVb: QC1300 SATA drives of silicon edition B (and
// the editions the shell takes for it). Its boot ROM needs no register
// patch; the NOR is erased three times; the LLF firmware mode, not an LLF
// init code, releases the SPI NOR.
#pragma once

#include "Qc1300/MPTestOperationQC1300Sata.h"

class MPTestOperationQC1300SataVb : public MPTestOperationQC1300Sata {
 protected:
  // Built with the addresses of a family further down the line.
  explicit MPTestOperationQC1300SataVb(const ControllerAddresses& addresses);

 public:
  MPTestOperationQC1300SataVb();
  ~MPTestOperationQC1300SataVb() override;

  BOOL StartOperation() override;
  BOOL StartMPNormalWithoutBridge() override;
  BOOL StartMPWholeSystemWithoutBridge() override;
  BOOL StartRomResetFlow() override;
  BOOL StartRomResetFlowWithoutBridge() override;
  BOOL DownloadSpi() override;
  BOOL PatchForVersionA() override;
  BOOL ClearBankMapping() override;
  BOOL UnlockSpi() override;

  // Step "Download banka1" that loads nothing: the edition needs no unlock
  // image.
  BOOL DummyDownloadBanka1();

 private:
  // A step this edition does not need: begun, a second's pause, "Pass".
  BOOL PassAfterPause(int step);
};
