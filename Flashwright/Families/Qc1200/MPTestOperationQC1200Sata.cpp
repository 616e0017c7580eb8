// MPTestOperationQC1200Sata: the update road of the QC1200's SATA drives.
#include "MPTestOperationQC1200Sata.h"
#include "DebugPrint.h"
#include "OperationOwner.h"
#include "UpdateImage.h"

// The NVMe constructor sets the line's file names and addresses; the SATA
// drive uses the same.
MPTestOperationQC1200Sata::MPTestOperationQC1200Sata() = default;

MPTestOperationQC1200Sata::~MPTestOperationQC1200Sata() = default;

BOOL MPTestOperationQC1200Sata::LoadFwBinaryForUpdate() {
  return BuildUpdateImage(*this, Owner()->m_strFwPath, UpdateImageForm::SataWithoutSystemBlock);
}

BOOL MPTestOperationQC1200Sata::CheckFwVerForUpdate() { return 1; }

BOOL MPTestOperationQC1200Sata::UpdateFirmware() {
  return UpdateWithEndCall(L"MPTestOperationQC1200Sata::UpdateFirmware", false);
}
