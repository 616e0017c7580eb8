// The operations of the flows that are still to come. Until they are built
// each one refuses: it logs that it is not available and reports failure, so
// that no job can take it for done.
#include "MPTestOperation.h"
#include "define.h"

// The one refusal shared by every operation below. It writes a DebugPrint line of the caller's
// qualified name followed by " -> not available in this build" and returns 0, which as a BOOL is
// FALSE, so each wrapper hands failure straight back to its caller.
BOOL ReportNotAvailable(const wchar_t* operation) {
  DebugPrint(L"%s -> not available in this build\n", operation);
  return 0;
}

// The refusal's 0 is cast to DWORD, so what comes back is a configuration value of 0 rather than a
// BOOL.
DWORD MPTestOperation::GenNewRomConfigValue() {
  return static_cast<DWORD>(ReportNotAvailable(L"MPTestOperation::GenNewRomConfigValue"));
}
BOOL MPTestOperation::StartOperation() {
  return ReportNotAvailable(L"MPTestOperation::StartOperation");
}
// The int parameter is unnamed and never read, so the result is FALSE whatever it holds.
BOOL MPTestOperation::StartOperationWithoutBridge(int) {
  return ReportNotAvailable(L"MPTestOperation::StartOperationWithoutBridge");
}
// StartMP and its normal, whole-system and without-bridge forms below all return FALSE the same
// way, so a flow that picks among them by mode meets the same refusal on every branch.
BOOL MPTestOperation::StartMP() { return ReportNotAvailable(L"MPTestOperation::StartMP"); }
BOOL MPTestOperation::StartMPNormal() {
  return ReportNotAvailable(L"MPTestOperation::StartMPNormal");
}
BOOL MPTestOperation::StartMPWholeSystem() {
  return ReportNotAvailable(L"MPTestOperation::StartMPWholeSystem");
}
BOOL MPTestOperation::StartMPWithoutBridge() {
  return ReportNotAvailable(L"MPTestOperation::StartMPWithoutBridge");
}
BOOL MPTestOperation::StartMPNormalWithoutBridge() {
  return ReportNotAvailable(L"MPTestOperation::StartMPNormalWithoutBridge");
}
BOOL MPTestOperation::StartMPWholeSystemWithoutBridge() {
  return ReportNotAvailable(L"MPTestOperation::StartMPWholeSystemWithoutBridge");
}
// Both rom-reset flows refuse, with and without the bridge.
BOOL MPTestOperation::StartRomResetFlow() {
  return ReportNotAvailable(L"MPTestOperation::StartRomResetFlow");
}
BOOL MPTestOperation::StartRomResetFlowWithoutBridge() {
  return ReportNotAvailable(L"MPTestOperation::StartRomResetFlowWithoutBridge");
}
BOOL MPTestOperation::SwitchToLlfMode() {
  return ReportNotAvailable(L"MPTestOperation::SwitchToLlfMode");
}
BOOL MPTestOperation::DestroySblock() {
  return ReportNotAvailable(L"MPTestOperation::DestroySblock");
}
// The SPI, config and FC-table downloads and the prepare/finish pair each refuse on their own, so
// a caller that checks each result sees FALSE already at the first of them.
BOOL MPTestOperation::DownloadSpi() { return ReportNotAvailable(L"MPTestOperation::DownloadSpi"); }
BOOL MPTestOperation::DownloadSpiNew() {
  return ReportNotAvailable(L"MPTestOperation::DownloadSpiNew");
}
BOOL MPTestOperation::DownloadConfig() {
  return ReportNotAvailable(L"MPTestOperation::DownloadConfig");
}
BOOL MPTestOperation::DownloadFcTable() {
  return ReportNotAvailable(L"MPTestOperation::DownloadFcTable");
}
BOOL MPTestOperation::SpiDownloadPrepare() {
  return ReportNotAvailable(L"MPTestOperation::SpiDownloadPrepare");
}
BOOL MPTestOperation::SpiDownloadFinish() {
  return ReportNotAvailable(L"MPTestOperation::SpiDownloadFinish");
}
// Both int parameters are unnamed and ignored.
BOOL MPTestOperation::LlfInit(int, int) { return ReportNotAvailable(L"MPTestOperation::LlfInit"); }
BOOL MPTestOperation::WriteSettingToSip() {
  return ReportNotAvailable(L"MPTestOperation::WriteSettingToSip");
}
BOOL MPTestOperation::WriteSettingToEfuse() {
  return ReportNotAvailable(L"MPTestOperation::WriteSettingToEfuse");
}
BOOL MPTestOperation::CheckFlashType() {
  return ReportNotAvailable(L"MPTestOperation::CheckFlashType");
}
BOOL MPTestOperation::DownloadBanka1() {
  return ReportNotAvailable(L"MPTestOperation::DownloadBanka1");
}
// The CString argument is taken by value and never read.
BOOL MPTestOperation::DownloadBanka1File(CString) {
  return ReportNotAvailable(L"MPTestOperation::DownloadBanka1File");
}
BOOL MPTestOperation::DownloadBanka1ForUnlockSpi() {
  return ReportNotAvailable(L"MPTestOperation::DownloadBanka1ForUnlockSpi");
}
// The int argument is unnamed, so nothing chooses what would be erased and no flash is touched.
BOOL MPTestOperation::EraseNandFlash(int) {
  return ReportNotAvailable(L"MPTestOperation::EraseNandFlash");
}
BOOL MPTestOperation::DoLlf() { return ReportNotAvailable(L"MPTestOperation::DoLlf"); }
BOOL MPTestOperation::RescanDevice() {
  return ReportNotAvailable(L"MPTestOperation::RescanDevice");
}
BOOL MPTestOperation::CheckFwVerForUpdate() {
  return ReportNotAvailable(L"MPTestOperation::CheckFwVerForUpdate");
}
BOOL MPTestOperation::DeletePartitionInfo() {
  return ReportNotAvailable(L"MPTestOperation::DeletePartitionInfo");
}
// The CWnd pointer is unnamed and never read, so nothing is sent to that window.
BOOL MPTestOperation::LoadFlashIdTask(CWnd*) {
  return ReportNotAvailable(L"MPTestOperation::LoadFlashIdTask");
}
// Unlike the BOOL wrappers, this returns a fixed 1. The refusal's FALSE is discarded, and neither
// the byte pointer nor the length is read.
int MPTestOperation::CheckFwProgress(const BYTE*, int) {
  // A progress record that cannot be judged counts as an error.
  (void)ReportNotAvailable(L"MPTestOperation::CheckFwProgress");
  return 1;
}
BOOL MPTestOperation::RescanDeviceWithUsbSataBridge() {
  return ReportNotAvailable(L"MPTestOperation::RescanDeviceWithUsbSataBridge");
}
BOOL MPTestOperation::LoadFlashId(int) {
  return ReportNotAvailable(L"MPTestOperation::LoadFlashId");
}
BOOL MPTestOperation::PassReadFlashIdCmd() {
  return ReportNotAvailable(L"MPTestOperation::PassReadFlashIdCmd");
}
// Neither out-parameter is written, so the int and CString the caller passes keep what they held
// before the call.
BOOL MPTestOperation::CheckAllFlashId(int*, CString*) {
  return ReportNotAvailable(L"MPTestOperation::CheckAllFlashId");
}
// This returns nothing, so the log line is the only trace of the call, and the buffers passed are
// left as they were.
void MPTestOperation::FormatFlashIdFailInfo(int*, CString*) {
  (void)ReportNotAvailable(L"MPTestOperation::FormatFlashIdFailInfo");
}
BOOL MPTestOperation::CheckAndGetFlashId() {
  return ReportNotAvailable(L"MPTestOperation::CheckAndGetFlashId");
}
BOOL MPTestOperation::GetFlashIndexList() {
  return ReportNotAvailable(L"MPTestOperation::GetFlashIndexList");
}
BOOL MPTestOperation::ReadFlashIdInfo() {
  return ReportNotAvailable(L"MPTestOperation::ReadFlashIdInfo");
}
// The CString out-parameter is not filled, so the caller's text stays unchanged while the result
// is FALSE.
BOOL MPTestOperation::AutoDetectFlashType(CString*) {
  return ReportNotAvailable(L"MPTestOperation::AutoDetectFlashType");
}
BOOL MPTestOperation::CheckGPIOState() {
  return ReportNotAvailable(L"MPTestOperation::CheckGPIOState");
}
