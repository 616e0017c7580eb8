// The base class's operations that only a controller family's class can
// carry out. The base refuses each: it logs that it is not available and
// reports failure, so that no job can take it for done.
#include "DebugPrint.h"
#include "MPTestOperation.h"

BOOL ReportNotAvailable(const wchar_t* operation) {
  DebugPrint(L"%s -> not available in this build\n", operation);
  return 0;
}

BOOL MPTestOperation::StartOperation() {
  return ReportNotAvailable(L"MPTestOperation::StartOperation");
}
BOOL MPTestOperation::StartMP() { return ReportNotAvailable(L"MPTestOperation::StartMP"); }
BOOL MPTestOperation::StartMPNormal() {
  return ReportNotAvailable(L"MPTestOperation::StartMPNormal");
}
BOOL MPTestOperation::StartMPWholeSystem() {
  return ReportNotAvailable(L"MPTestOperation::StartMPWholeSystem");
}
BOOL MPTestOperation::StartRomResetFlow() {
  return ReportNotAvailable(L"MPTestOperation::StartRomResetFlow");
}
BOOL MPTestOperation::StartRomResetFlowWithoutBridge() {
  return ReportNotAvailable(L"MPTestOperation::StartRomResetFlowWithoutBridge");
}
BOOL MPTestOperation::CheckFwVerForUpdate() {
  return ReportNotAvailable(L"MPTestOperation::CheckFwVerForUpdate");
}
