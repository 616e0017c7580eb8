// The operations that reach the drive through its per-disk facade, while the
// program is built without the facade: each one refuses, logs that it is not
// available and reports failure, so that no job can take it for done.
#include "MPTestOperation.h"
#include "define.h"

BOOL MPTestOperation::SaveLogInfo() { return ReportNotAvailable(L"MPTestOperation::SaveLogInfo"); }
BOOL MPTestOperation::UpdateFirmware() {
  return ReportNotAvailable(L"MPTestOperation::UpdateFirmware");
}
BOOL MPTestOperation::UpdateFirmwareTask() {
  return ReportNotAvailable(L"MPTestOperation::UpdateFirmwareTask");
}
BOOL MPTestOperation::UpdateFwPakagePath() {
  return ReportNotAvailable(L"MPTestOperation::UpdateFwPakagePath");
}
CString MPTestOperation::GenFwSubPath(CString) {
  (void)ReportNotAvailable(L"MPTestOperation::GenFwSubPath");
  return CString();
}
BOOL MPTestOperation::CleanSmart() { return ReportNotAvailable(L"MPTestOperation::CleanSmart"); }
BOOL MPTestOperation::SecurityErase() {
  return ReportNotAvailable(L"MPTestOperation::SecurityErase");
}
BOOL MPTestOperation::DumpFwDebugInfo() {
  return ReportNotAvailable(L"MPTestOperation::DumpFwDebugInfo");
}
BOOL MPTestOperation::RetriveFlashInfo(BYTE*, int*) {
  return ReportNotAvailable(L"MPTestOperation::RetriveFlashInfo");
}
BOOL MPTestOperation::IsDeviceWholeSystem(int*) {
  return ReportNotAvailable(L"MPTestOperation::IsDeviceWholeSystem");
}
BOOL MPTestOperation::IsRunInEaMode(int*) {
  return ReportNotAvailable(L"MPTestOperation::IsRunInEaMode");
}
BOOL MPTestOperation::WriteBlocksWithVerify(DWORD, const BYTE*, int) {
  return ReportNotAvailable(L"MPTestOperation::WriteBlocksWithVerify");
}
