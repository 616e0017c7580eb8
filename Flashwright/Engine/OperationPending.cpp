// The operations that reach the drive through its facade, or belong to the
// flows that are still to come. Until they are built each one refuses: it
// logs that it is not available and reports failure, so that no job can
// take it for done.
#include "MPTestOperation.h"
#include "define.h"

namespace {

BOOL NotAvailable(const wchar_t* operation) {
  DebugPrint(L"%s -> not available in this build\n", operation);
  return 0;
}

}  // namespace

DWORD MPTestOperation::GenNewRomConfigValue() {
  return static_cast<DWORD>(NotAvailable(L"MPTestOperation::GenNewRomConfigValue"));
}
BOOL MPTestOperation::StartOperation() { return NotAvailable(L"MPTestOperation::StartOperation"); }
BOOL MPTestOperation::StartOperationWithoutBridge(int) {
  return NotAvailable(L"MPTestOperation::StartOperationWithoutBridge");
}
BOOL MPTestOperation::StartMP() { return NotAvailable(L"MPTestOperation::StartMP"); }
BOOL MPTestOperation::StartMPNormal() { return NotAvailable(L"MPTestOperation::StartMPNormal"); }
BOOL MPTestOperation::StartMPWholeSystem() {
  return NotAvailable(L"MPTestOperation::StartMPWholeSystem");
}
BOOL MPTestOperation::StartMPWithoutBridge() {
  return NotAvailable(L"MPTestOperation::StartMPWithoutBridge");
}
BOOL MPTestOperation::StartMPNormalWithoutBridge() {
  return NotAvailable(L"MPTestOperation::StartMPNormalWithoutBridge");
}
BOOL MPTestOperation::StartMPWholeSystemWithoutBridge() {
  return NotAvailable(L"MPTestOperation::StartMPWholeSystemWithoutBridge");
}
BOOL MPTestOperation::StartRomResetFlow() {
  return NotAvailable(L"MPTestOperation::StartRomResetFlow");
}
BOOL MPTestOperation::StartRomResetFlowWithoutBridge() {
  return NotAvailable(L"MPTestOperation::StartRomResetFlowWithoutBridge");
}
BOOL MPTestOperation::SwitchToLlfMode() {
  return NotAvailable(L"MPTestOperation::SwitchToLlfMode");
}
BOOL MPTestOperation::DestroySblock() { return NotAvailable(L"MPTestOperation::DestroySblock"); }
BOOL MPTestOperation::DownloadSpi() { return NotAvailable(L"MPTestOperation::DownloadSpi"); }
BOOL MPTestOperation::DownloadSpiNew() { return NotAvailable(L"MPTestOperation::DownloadSpiNew"); }
BOOL MPTestOperation::DownloadConfig() { return NotAvailable(L"MPTestOperation::DownloadConfig"); }
BOOL MPTestOperation::DownloadFcTable() {
  return NotAvailable(L"MPTestOperation::DownloadFcTable");
}
BOOL MPTestOperation::SpiDownloadPrepare() {
  return NotAvailable(L"MPTestOperation::SpiDownloadPrepare");
}
BOOL MPTestOperation::SpiDownloadFinish() {
  return NotAvailable(L"MPTestOperation::SpiDownloadFinish");
}
BOOL MPTestOperation::LlfInit(int, int) { return NotAvailable(L"MPTestOperation::LlfInit"); }
BOOL MPTestOperation::WriteSettingToSip() {
  return NotAvailable(L"MPTestOperation::WriteSettingToSip");
}
BOOL MPTestOperation::WriteSettingToEfuse() {
  return NotAvailable(L"MPTestOperation::WriteSettingToEfuse");
}
BOOL MPTestOperation::CheckFlashType() { return NotAvailable(L"MPTestOperation::CheckFlashType"); }
BOOL MPTestOperation::DownloadBanka1() { return NotAvailable(L"MPTestOperation::DownloadBanka1"); }
BOOL MPTestOperation::DownloadBanka1File(CString) {
  return NotAvailable(L"MPTestOperation::DownloadBanka1File");
}
BOOL MPTestOperation::DownloadBanka1ForUnlockSpi() {
  return NotAvailable(L"MPTestOperation::DownloadBanka1ForUnlockSpi");
}
BOOL MPTestOperation::EraseNandFlash(int) {
  return NotAvailable(L"MPTestOperation::EraseNandFlash");
}
BOOL MPTestOperation::DoLlf() { return NotAvailable(L"MPTestOperation::DoLlf"); }
BOOL MPTestOperation::RescanDevice() { return NotAvailable(L"MPTestOperation::RescanDevice"); }
BOOL MPTestOperation::ReadWriteTest() { return NotAvailable(L"MPTestOperation::ReadWriteTest"); }
BOOL MPTestOperation::SaveLogInfo() { return NotAvailable(L"MPTestOperation::SaveLogInfo"); }
BOOL MPTestOperation::CheckFwVerForUpdate() {
  return NotAvailable(L"MPTestOperation::CheckFwVerForUpdate");
}
BOOL MPTestOperation::UpdateFirmware() { return NotAvailable(L"MPTestOperation::UpdateFirmware"); }
BOOL MPTestOperation::DeletePartitionInfo() {
  return NotAvailable(L"MPTestOperation::DeletePartitionInfo");
}
BOOL MPTestOperation::LoadFlashIdTask(CWnd*) {
  return NotAvailable(L"MPTestOperation::LoadFlashIdTask");
}
BOOL MPTestOperation::UpdateFirmwareTask() {
  return NotAvailable(L"MPTestOperation::UpdateFirmwareTask");
}
int MPTestOperation::CheckFwProgress(const BYTE*, int) {
  // A progress record that cannot be judged counts as an error.
  (void)NotAvailable(L"MPTestOperation::CheckFwProgress");
  return 1;
}
BOOL MPTestOperation::RescanDeviceWithUsbSataBridge() {
  return NotAvailable(L"MPTestOperation::RescanDeviceWithUsbSataBridge");
}
BOOL MPTestOperation::UpdateFwPakagePath() {
  return NotAvailable(L"MPTestOperation::UpdateFwPakagePath");
}
CString MPTestOperation::GenFwSubPath(CString) {
  (void)NotAvailable(L"MPTestOperation::GenFwSubPath");
  return CString();
}
BOOL MPTestOperation::LoadFlashId(int) { return NotAvailable(L"MPTestOperation::LoadFlashId"); }
BOOL MPTestOperation::PassReadFlashIdCmd() {
  return NotAvailable(L"MPTestOperation::PassReadFlashIdCmd");
}
BOOL MPTestOperation::CheckAllFlashId(int*, CString*) {
  return NotAvailable(L"MPTestOperation::CheckAllFlashId");
}
void MPTestOperation::FormatFlashIdFailInfo(int*, CString*) {
  (void)NotAvailable(L"MPTestOperation::FormatFlashIdFailInfo");
}
BOOL MPTestOperation::CheckAndGetFlashId() {
  return NotAvailable(L"MPTestOperation::CheckAndGetFlashId");
}
BOOL MPTestOperation::GetFlashIndexList() {
  return NotAvailable(L"MPTestOperation::GetFlashIndexList");
}
BOOL MPTestOperation::ReadFlashIdInfo() {
  return NotAvailable(L"MPTestOperation::ReadFlashIdInfo");
}
BOOL MPTestOperation::AutoDetectFlashType(CString*) {
  return NotAvailable(L"MPTestOperation::AutoDetectFlashType");
}
BOOL MPTestOperation::CleanSmart() { return NotAvailable(L"MPTestOperation::CleanSmart"); }
BOOL MPTestOperation::SecurityErase() { return NotAvailable(L"MPTestOperation::SecurityErase"); }
BOOL MPTestOperation::CheckGPIOState() { return NotAvailable(L"MPTestOperation::CheckGPIOState"); }
BOOL MPTestOperation::DumpFwDebugInfo() {
  return NotAvailable(L"MPTestOperation::DumpFwDebugInfo");
}
BOOL MPTestOperation::RetriveFlashInfo(BYTE*, int*) {
  return NotAvailable(L"MPTestOperation::RetriveFlashInfo");
}
BOOL MPTestOperation::IsDeviceWholeSystem(int*) {
  return NotAvailable(L"MPTestOperation::IsDeviceWholeSystem");
}
BOOL MPTestOperation::IsRunInEaMode(int*) {
  return NotAvailable(L"MPTestOperation::IsRunInEaMode");
}
