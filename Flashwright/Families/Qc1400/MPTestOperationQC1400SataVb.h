// MPTestOperationQC1400SataVb: the QC1400 edition-B class. The factory
// never creates it: it is the base of the QC1600 class, to which it gives
// the SPI detection by the probe word and the low-power tag in efuse.
#pragma once

#include "Qc1400/MPTestOperationQC1400Sata.h"

class MPTestOperationQC1400SataVb : public MPTestOperationQC1400Sata {
 protected:
  // Built with the addresses of a family further down the line.
  explicit MPTestOperationQC1400SataVb(const ControllerAddresses& addresses);

 public:
  MPTestOperationQC1400SataVb();
  ~MPTestOperationQC1400SataVb() override;

  // With SPI_AUTO_DETECTION on, a ROM-mode drive has an SPI flash when its
  // probe word reads blank.
  void CheckSpiExist() override;
  // Step "Set Flash Type": the low-power tag into efuse, a 16-bit half at a
  // time from word 12 on; efuse cannot be undone, so it never writes past
  // the efuse's last word.
  BOOL SetLpInEfuse();

  int m_bSpiDetected = 1;  // SPI flash present
};
