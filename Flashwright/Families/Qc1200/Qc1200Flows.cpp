// The QC1200 line's LLF and MP flows. The line brings its drives through the
// SPI download and the LLF with chains of its own, not the base chains of
// the QC1100: until those are built, its flow request refuses.
#include "Qc1200/MPTestOperationQC1200Nvme.h"

BOOL MPTestOperationQC1200Nvme::StartOperationWithoutBridge(int) {
  return ReportNotAvailable(L"MPTestOperationQC1200Nvme::StartOperationWithoutBridge");
}
