// Construction, the per-DUT reset, binding and the base class's own answers
// of the operations that the controller lines refine.
#include <cstring>

#include "ControllerAddresses.h"
#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "Messages.h"
#include "NandFlashConfig.h"
#include "OperationOwner.h"
#include "OwnedText.h"

// Every member gets its default through ResetState before any controller address is set, so both
// constructors start from the same state.
MPTestOperation::MPTestOperation() {
  // Virtual calls reach this class's own operations while it is built.
  MPTestOperation::ResetState(0);
  DebugPrint(L"%s -> \n", L"MPTestOperation::MPTestOperation");
}

// Addresses are applied after ResetState has run. ResetState never touches the address members, so
// a later per-DUT reset keeps them.
MPTestOperation::MPTestOperation(const ControllerAddresses& addresses) : MPTestOperation() {
  UseAddresses(addresses);
}

MPTestOperation::~MPTestOperation() = default;

void MPTestOperation::UseAddresses(const ControllerAddresses& addresses) {
  m_dwLlfParamAddress = addresses.llfParam;
  m_dwConfigAddress = addresses.config;
  m_dwBanka1Address = addresses.banka1;
  m_dwFcTableAddress = addresses.fcTable;
  m_dwBankImageAddress = addresses.bankImage;
  m_dwLlfRespStateAddress = addresses.llfRespState;
  m_dwFlashIdAddress = addresses.flashId;
  m_dwFailInfoCountAddress = addresses.failInfoCount;
  m_dwFailInfoAddress = addresses.failInfo;
  m_dwSpiStagingAddress = addresses.spiStaging;
  m_dwDlSpiLoaderAddress = addresses.dlSpiLoader;
}

// Does not touch m_pOwnerWnd, so a window bound by InitOperation survives a reset. The non-zero
// defaults are 10 steps, progress posting on, 1000 ms step delay and 500 ms LLF poll interval.
void MPTestOperation::ResetState(int dut) {
  m_nDut = dut;
  m_pSsd = nullptr;
  m_bDebugMode = 0;
  m_bRunBurnin = 0;
  m_bWithBridge = 0;
  m_bPostProgress = 1;
  m_bStepOpen = 0;
  m_nMpFlow = 0;
  m_nStep = 0;
  m_nStepCount = 10;
  std::memset(m_szMessage, 0, sizeof(m_szMessage));
  m_dTemperatureLimit = 0.0;
  m_nAddressInBank1Llf = 0;
  m_nStartState = 0;
  m_bWholeSystem = 0;
  m_bForceLlf = 0;
  m_bEaMode = 0;
  m_bDlMode = 0;
  m_bNewDlSpi = 0;
  m_bProgramEfuse = 0;
  m_nSetFlashType = 0;
  m_bSblkInfoValid = 0;
  m_bSlcBuffer = 0;
  m_bMpBlockRemap = 0;
  m_nSblkFlashVendor = 0;
  std::memset(m_sblkBankMapping, 0, sizeof(m_sblkBankMapping));
  m_nSblkMaxCapacity = 0;
  m_nSblkChNum = 0;
  m_nSblkCeNum = 0;
  m_nSblkPlaneNum = 0;
  m_smartInfo = 0;
  m_fwFeatureSetting = 0;
  m_smartInfo1 = 0;
  m_normalCapacityOP = 0;
  m_remapProPerBankSize = 0;
  m_nStepDelayMs = 1000;
  m_nLlfPollCount = 0;
  m_nLlfAllTimeout = 0;
  m_nLlfAllWaitTime = 0;
  m_nLlfPollInterval = 500;
  m_nLlfInitWaitTime = 0;
  m_nLlfInitTimeout = 0;
  m_nStartTime = 0;
  m_nSelfTestTimeout = 0;
  m_nResetDeviceTimeout = 0;
  m_nRebootTimeout = 0;
  m_nFlashType = 0;
  m_nMappingValue = 0;
  m_wPid = 0;
  m_wSvid = 0;
  m_wSpid = 0;
  m_wPcieSpeed = 0;
  m_bytePmEnable = 0;
  std::memset(m_szSerialNum, 0, sizeof(m_szSerialNum));
  std::memset(m_szModelName, 0, sizeof(m_szModelName));
  m_bProgramEfuseLowPower = 0;
  m_bRebootImprove = 0;
  m_nDlSpiRetry = 0;
  std::memset(m_bankFailInfo, 0, sizeof(m_bankFailInfo));
  m_nFwSize = 0;
  // The capacity LoadFwBinaryForUpdate rounds and bounds an image by; an image that does not fit
  // is reported as a load failure.
  m_nFwBufferSize = kFwBufferBytes;
  std::memset(m_fwBuffer, 0, sizeof(m_fwBuffer));
  // Runs last, so any value it reads from the configuration overrides the defaults set above.
  LoadTestSettings(&NandFlashConfig::ConfigIni);
}

void MPTestOperation::InitOperation() {
  DebugPrint(L"%s -> \n", L"MPTestOperation::InitOperation");
  m_pOwnerWnd = AfxGetMainWnd();
}

// dynamic_cast yields nullptr when m_pOwnerWnd is null or is not an OperationOwner. Worker and the
// file loaders then return nullptr or 0.
OperationOwner* MPTestOperation::Owner() const {
  // The dialog is a window and the owner interface at once: a cross cast.
  return dynamic_cast<OperationOwner*>(m_pOwnerWnd);
}

OperationWorker* MPTestOperation::Worker() const {
  const OperationOwner* dialog = Owner();
  // Also nullptr while the dialog's worker thread has not started.
  return dialog != nullptr ? dialog->OwnerWorker() : nullptr;
}

void MPTestOperation::SetSsdDevice(BOOL withBridge, QrxSSD* ssd) {
  m_bWithBridge = withBridge;
  m_pSsd = ssd;
}

// wParam carries the DUT. With withText, up to kMessageChars - 1 characters of m_szMessage go out
// as owned text; otherwise the text is nullptr. The posting result is discarded.
void MPTestOperation::PostResult(UINT message, BOOL withText) {
  if (m_pOwnerWnd == nullptr) return;
  const wchar_t* text = withText ? m_szMessage : nullptr;
  (void)PostOwnedString(m_pOwnerWnd->GetSafeHwnd(), message, static_cast<WPARAM>(m_nDut), text,
                        kMessageChars - 1);
}

// ---- what the base class itself answers ----

BOOL MPTestOperation::ResetDeviceToRomCode() { return 0; }
// In the base class, reset steps report failure, while the check and detection steps report
// success so a flow can go on.
BOOL MPTestOperation::ResetDeviceToSpiCode() { return 0; }
BOOL MPTestOperation::ResetDevice(int) { return 0; }
BOOL MPTestOperation::ReservedStep() { return 0; }
BOOL MPTestOperation::CheckNandFwFeatureForUpdate(int*) { return 1; }
// A class that builds no configuration of its own from the drive takes the
// one the selection chose from the package.
BOOL MPTestOperation::AutoGenConfig() { return 1; }
BOOL MPTestOperation::UpdateSettingToConfig(int*) { return 0; }
BOOL MPTestOperation::GetSblkInfo() { return 1; }
BOOL MPTestOperation::GenConfigFromSblk(CString) { return 0; }
CString MPTestOperation::GetFlashStructure() { return CString(); }
BOOL MPTestOperation::DetectFlashProperty() { return 1; }
// Without an override, value-based sub-paths fall back to GenFwSubPath.
CString MPTestOperation::GenFwSubPathByValue(CString name) { return GenFwSubPath(name); }

// Reports 100% progress and success without touching the drive.
BOOL MPTestOperation::TryToUpdateSpi() {
  UpdateProgress(100);
  return 1;
}
