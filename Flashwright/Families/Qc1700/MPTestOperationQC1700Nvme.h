// MPTestOperationQC1700Nvme: the operation class of the QC1700 NVMe drives.
// It keeps every flow, the OTP settings, the flash detection and the update
// of the QC1500 class; it differs in its controller addresses, its SPI boot
// code and DL-SPI loader files, and in a system-block read that takes the
// NAND type the drive reported as it stands.
#pragma once

#include "Qc1500/MPTestOperationQC1500Nvme.h"

class MPTestOperationQC1700Nvme : public MPTestOperationQC1500Nvme {
 public:
  MPTestOperationQC1700Nvme();
  ~MPTestOperationQC1700Nvme() override;

  // Reads nothing: logs the drive's NAND type, marks the information valid
  // and closes the drive; always 1.
  BOOL GetSblkInfo() override;
  void ResetMPAddress() override;
};
