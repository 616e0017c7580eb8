// MPTestOperationQC1200Sata: the operation class of the QC1200's SATA drives
// (family code 5). It keeps every flow and step of the NVMe class - the
// drive's facade sends the calls to the SATA library - and replaces only the
// firmware update: an image without the system block and without the
// feature check, sent in 64 KiB pieces and completed by a download of no
// bytes at the image's end. The new firmware runs after the power cycle; no
// progress, retry or device state is posted on the way.
#pragma once

#include "MPTestOperationQC1200Nvme.h"

class MPTestOperationQC1200Sata : public MPTestOperationQC1200Nvme {
 public:
  MPTestOperationQC1200Sata();
  ~MPTestOperationQC1200Sata() override;

  BOOL LoadFwBinaryForUpdate() override;
  // The SATA image carries no version the drive is checked against.
  BOOL CheckFwVerForUpdate() override;
  BOOL UpdateFirmware() override;
};
