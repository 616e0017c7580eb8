// What the QC1100 controller is on either interface: its firmware file,
// where its loader takes banka1, the configuration and the bank image, and
// where the LLF leaves its response and flash IDs. Only the bank image
// differs between the NVMe and the SATA drive.
#pragma once

#include "MPTestOperation.h"

namespace Qc1100 {

// Sets the controller's file names and addresses on `operation`.
void SetControllerConstants(MPTestOperation& operation, const wchar_t* bankImageName);

}  // namespace Qc1100
