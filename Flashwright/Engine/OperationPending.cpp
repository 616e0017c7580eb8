// The operations of the flows that are still to come. Until they are built
// each one refuses: it logs that it is not available and reports failure, so
// that no job can take it for done.
#include "MPTestOperation.h"
#include "define.h"

BOOL ReportNotAvailable(const wchar_t* operation) {
  DebugPrint(L"%s -> not available in this build\n", operation);
  return 0;
}

DWORD MPTestOperation::GenNewRomConfigValue() {
  return static_cast<DWORD>(ReportNotAvailable(L"MPTestOperation::GenNewRomConfigValue"));
}
BOOL MPTestOperation::StartOperation() {
  return ReportNotAvailable(L"MPTestOperation::StartOperation");
}
BOOL MPTestOperation::StartOperationWithoutBridge(int) {
  return ReportNotAvailable(L"MPTestOperation::StartOperationWithoutBridge");
}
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
BOOL MPTestOperation::LlfInit(int, int) { return ReportNotAvailable(L"MPTestOperation::LlfInit"); }
BOOL MPTestOperation::WriteSettingToSip() {
  return ReportNotAvailable(L"MPTestOperation::WriteSettingToSip");
}
BOOL MPTestOperation::WriteSettingToEfuse() {
  return ReportNotAvailable(L"MPTestOperation::WriteSettingToEfuse");
}
BOOL MPTestOperation::EraseNandFlash(int) {
  return ReportNotAvailable(L"MPTestOperation::EraseNandFlash");
}
BOOL MPTestOperation::DoLlf() { return ReportNotAvailable(L"MPTestOperation::DoLlf"); }
BOOL MPTestOperation::RescanDevice() {
  return ReportNotAvailable(L"MPTestOperation::RescanDevice");
}
BOOL MPTestOperation::ReadWriteTest() {
  return ReportNotAvailable(L"MPTestOperation::ReadWriteTest");
}
BOOL MPTestOperation::CheckFwVerForUpdate() {
  return ReportNotAvailable(L"MPTestOperation::CheckFwVerForUpdate");
}
BOOL MPTestOperation::DeletePartitionInfo() {
  return ReportNotAvailable(L"MPTestOperation::DeletePartitionInfo");
}
int MPTestOperation::CheckFwProgress(const BYTE* record, int /*length*/) {
  // A record that is not there cannot be judged: it counts as an error.
  if (record == nullptr) return 1;
  const BYTE percent = record[1];
  const WORD errorCode = static_cast<WORD>(record[2] | (record[3] << 8));
  DebugPrint(L"[FW_INFO] -> [DUT %d] Runing [%d / 100]\n", m_nDut, percent);
  if (errorCode != 0) {
    DebugPrint(L"[FW_INFO] -> [DUT %d] ErrorCode: 0x%04x\n", m_nDut, errorCode);
    return 1;
  }
  return record[0] == 0 && percent == 100 ? 0 : 2;
}
BOOL MPTestOperation::RescanDeviceWithUsbSataBridge() {
  return ReportNotAvailable(L"MPTestOperation::RescanDeviceWithUsbSataBridge");
}
