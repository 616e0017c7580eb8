// MPTestOperation: one job (firmware update, LLF and MP flows, the shell's
// smaller tasks) on one drive, the DUT. Every controller family derives its
// own class from it. The worker thread creates it for the selected drive,
// resets it per DUT, binds the drive's facade and calls its virtual
// operations; the object reaches the window only by posting to its owner
// window and the drive only through the borrowed facade.
//
// The virtual operations keep a fixed order: the controller lines append
// theirs after the last one here.
#pragma once

#include <afxstr.h>
#include <afxtempl.h>
#include <afxwin.h>

#include "ini/IniFile.h"

class OperationOwner;
class QrxSSD;

// Failure records of one bank (index channel x 8 + CE), added up over the
// failure translations of one DUT run.
struct BankFailRecord {
  int recordCount;
  int ce;
  int channel;
  int errorType;
  int badBlocks;
  int newBadBlocks;
};

inline constexpr DWORD kFwBufferBytes = 0x200000;
inline constexpr int kMessageChars = 4096;
inline constexpr int kBankFailEntries = 64;

class MPTestOperation {
 public:
  MPTestOperation();
  virtual ~MPTestOperation();
  MPTestOperation(const MPTestOperation&) = delete;
  MPTestOperation& operator=(const MPTestOperation&) = delete;

  // ---- virtual operations, in their fixed order ----
  virtual BOOL GetSerialNum();
  virtual BOOL GetModelName();
  virtual BOOL GetSmartInfo();
  virtual BOOL GetFWFeatureSetting();
  virtual BOOL GetSmartInfo1();
  virtual BOOL GetNormalCapacityOP();
  virtual BOOL GetRemapProPerBankSize();
  virtual DWORD GenNewRomConfigValue();
  virtual void ResetState(int dut);
  virtual void InitOperation();
  virtual BOOL StartOperation();
  virtual BOOL StartOperationWithoutBridge(int startState);
  virtual BOOL StartMP();
  virtual BOOL StartMPNormal();
  virtual BOOL StartMPWholeSystem();
  virtual BOOL StartMPWithoutBridge();
  virtual BOOL StartMPNormalWithoutBridge();
  virtual BOOL StartMPWholeSystemWithoutBridge();
  virtual BOOL StartRomResetFlow();
  virtual BOOL StartRomResetFlowWithoutBridge();
  virtual BOOL SwitchToLlfMode();
  virtual BOOL DestroySblock();
  virtual BOOL ResetDeviceToRomCode();
  virtual BOOL ResetDeviceToSpiCode();
  virtual BOOL DownloadSpi();
  virtual BOOL DownloadSpiNew();
  virtual BOOL DownloadConfig();
  virtual BOOL DownloadFcTable();
  virtual BOOL SpiDownloadPrepare();
  virtual BOOL SpiDownloadFinish();
  virtual BOOL LlfInit(int waitMs, int timeoutMs);
  virtual BOOL WriteSettingToSip();
  virtual BOOL WriteSettingToEfuse();
  virtual BOOL CheckFlashType();
  virtual BOOL DownloadBanka1();
  virtual BOOL DownloadBanka1File(CString path);
  virtual BOOL DownloadBanka1ForUnlockSpi();
  virtual BOOL EraseNandFlash(int mode);
  virtual BOOL DoLlf();
  virtual BOOL ResetDevice(int mode);
  virtual BOOL RescanDevice();
  virtual BOOL ReadWriteTest();
  virtual BOOL SaveLogInfo();
  virtual BOOL LoadFwBinaryForUpdate();
  virtual BOOL CheckFwVerForUpdate();
  virtual BOOL CheckNandFwFeatureForUpdate(int* feature);
  virtual BOOL UpdateFirmware();
  virtual BOOL DeletePartitionInfo();
  virtual BOOL ReservedStep();
  virtual BOOL LoadFlashIdTask(CWnd* target);
  virtual BOOL UpdateFirmwareTask();
  virtual BOOL TryToUpdateSpi();
  virtual int CheckFwProgress(const BYTE* record, int length);
  virtual BOOL RescanDeviceWithUsbSataBridge();
  virtual BOOL AutoGenConfig();
  virtual BOOL UpdateSettingToConfig(int* failedPart);
  virtual BOOL GetSblkInfo();
  virtual BOOL GenConfigFromSblk(CString configPath);
  virtual BOOL UpdateFwPakagePath();
  virtual BOOL UpdateLlfFwPakagePath();
  virtual CString GenFwSubPath(CString name);
  virtual CString GenFwSubPathByValue(CString name);
  virtual CString GetFlashStructure();
  virtual BOOL CheckFwExist();
  virtual BOOL DetectFlashProperty();
  virtual BOOL LoadFlashId(int flag);
  virtual BOOL PassReadFlashIdCmd();
  virtual BOOL CheckAllFlashId(int* bError, CString* text);
  virtual void FormatFlashIdFailInfo(int* bError, CString* text);
  virtual BOOL CheckAndGetFlashId();
  virtual BOOL GetFlashIndexList();
  virtual BOOL ReadFlashIdInfo();
  virtual BOOL AutoDetectFlashType(CString* note);
  virtual BOOL CleanSmart();
  virtual BOOL SecurityErase();
  virtual BOOL CheckGPIOState();

  // ---- binding and settings ----
  void SetSsdDevice(BOOL withBridge, QrxSSD* ssd);
  void LoadTestSettings(CIniFile* ini);

  // ---- serial numbers and world wide name ----
  // Reads the serial-number range of the configuration `ini`: 0 ready, 1 a
  // bound that is not a number, 2 start beyond end. A configuration that
  // names the range already in use keeps its place in it.
  static int InitSerialNum(CIniFile* ini);
  // Writes the range's next number back into `ini` when the range was read
  // from it; FALSE (nothing written) otherwise. The caller saves the file.
  static BOOL SaveSerialNumToIni(CIniFile* ini);
  // Fills m_szSerialNum for the bound drive: 0, or 1 or 2 from the range.
  int GenSerialNum();
  int GetSerialNumStart();
  int GenSerialNumByTime();
  int GenSerialNumSpecified();
  void SetSerialNum(CStringA serial);
  void SetWorldWideName(CStringA wwn);

  // ---- burn-in ----
  // The write, read and compare passes over the drive's first 10 MiB.
  BOOL RawDiskBurnIn();
  // Fills `length` bytes with data pattern `pattern` (-6 to 255); FALSE for
  // another number.
  BOOL FillDataPattern(int pattern, BYTE* buffer, UINT64 length);

  // ---- step protocol and reporting ----
  void StepBegin(const CString& title);
  void StepEnd();
  void SetDeviceInfo(const wchar_t* format, ...);
  void UpdateProgress(int percent);
  BOOL TraceDataBuffer(CString title, const BYTE* data, int length);
  BOOL ErrorCodeToText(WORD code, CString& text);
  BOOL FlashFailDetailInfo(WORD code, CString category, CString& text);
  BOOL DramFailDetailInfo(WORD code, CString category, CString& text);
  BOOL DumpFwDebugInfo();
  BOOL SaveLlfResp(const void* data, DWORD length);
  // Appends the lines that the failure information `info` (`length` bytes)
  // gives for a flash failure code, and records its banks.
  void AppendFlashFailLines(WORD code, const BYTE* info, int length, CString& text);
  // Appends the DRAM lines of the failure information; `dqWidth` bounds them.
  void AppendDramFailLines(const BYTE* info, int length, DWORD dqWidth, CString& text);

  // ---- drive mode and flash helpers ----
  // The failure-information words of the last failed LLF command (at most
  // 1020 bytes) and their byte count.
  BOOL RetriveFlashInfo(BYTE* buffer, int* length);
  BOOL IsDeviceWholeSystem(int* wholeSystem);
  BOOL IsRunInEaMode(int* ea);
  // Writes `data` from its 4097th byte on in 512-byte blocks at `address`,
  // each read back and compared; the drive is open.
  BOOL WriteBlocksWithVerify(DWORD address, const BYTE* data, int length);

  // ---- file helpers ----
  BOOL GetFileLen(CString path, DWORD* length);
  BOOL ReadFileToBuffer(CString path, void* buffer, DWORD length);
  BOOL IsBufferEqual(const void* a, const void* b, int length);

  // Posts `message` with the result text as lParam: an owned copy of
  // m_szMessage, or 0 when `withText` is false.
  void PostResult(UINT message, BOOL withText);

  // The owner window's dialog members and worker (OperationOwner.h);
  // nullptr before InitOperation or for an owner that is not the dialog.
  [[nodiscard]] OperationOwner* Owner() const;

  // ---- members, in their fixed order ----
  CWnd* m_pOwnerWnd = nullptr;
  int m_nDut = 0;
  QrxSSD* m_pSsd = nullptr;
  BOOL m_bDebugMode = 0;
  BOOL m_bRunBurnin = 0;
  BOOL m_bWithBridge = 0;
  BOOL m_bPostProgress = 1;
  BOOL m_bStepOpen = 0;
  int m_nMpFlow = 0;
  int m_nStep = 0;
  int m_nStepCount = 10;
  wchar_t m_szMessage[kMessageChars] = {};
  double m_dTemperatureLimit = 0.0;
  DWORD m_nAddressInBank1Llf = 0;
  int m_nStartState = 0;
  BOOL m_bWholeSystem = 0;
  BOOL m_bForceLlf = 0;
  BOOL m_bEaMode = 0;
  BOOL m_bDlMode = 0;
  int m_bNewDlSpi = 0;
  BOOL m_bProgramEfuse = 0;
  int m_nSetFlashType = 0;
  int m_bSblkInfoValid = 0;
  int m_bSlcBuffer = 0;
  int m_bMpBlockRemap = 0;
  DWORD m_nSblkFlashVendor = 0;
  DWORD m_sblkBankMapping[16] = {};
  int m_nSblkMaxCapacity = 0;
  int m_nSblkChNum = 0;
  int m_nSblkCeNum = 0;
  int m_nSblkPlaneNum = 0;
  DWORD m_smartInfo = 0;
  DWORD m_fwFeatureSetting = 0;
  DWORD m_smartInfo1 = 0;
  DWORD m_normalCapacityOP = 0;
  DWORD m_remapProPerBankSize = 0;
  int m_nStepDelayMs = 1000;
  int m_nLlfPollCount = 0;
  int m_nLlfAllTimeout = 0;
  int m_nLlfAllWaitTime = 0;
  int m_nLlfPollInterval = 500;
  int m_nLlfInitWaitTime = 0;
  int m_nLlfInitTimeout = 0;
  int m_nStartTime = 0;
  int m_nSelfTestTimeout = 0;
  int m_nResetDeviceTimeout = 0;
  int m_nRebootTimeout = 0;
  DWORD m_nFlashType = 0;
  DWORD m_nMappingValue = 0;
  int m_nLowPower = 0;
  WORD m_wPid = 0;
  WORD m_wSvid = 0;
  WORD m_wSpid = 0;
  WORD m_wPcieSpeed = 0;
  BYTE m_bytePmEnable = 0;
  char m_szSerialNum[24] = {};
  char m_szModelName[48] = {};
  BYTE m_cfgSmartInfo = 0;
  BYTE m_cfgFwFeatureSetting = 0;
  BYTE m_cfgSmartInfo1 = 0;
  BYTE m_cfgNormalCapacityOP = 0;
  WORD m_cfgRemapProPerBankSize = 0;
  BYTE m_worldWideName[8] = {};
  DWORD m_nCeNumPerChannel = 0;
  DWORD m_ceRemapping[8] = {};
  BOOL m_bProgramEfuseLowPower = 0;
  BOOL m_bRebootImprove = 0;
  int m_nDlSpiRetry = 0;
  CString m_strFwFileName;
  CString m_strBankImageName;
  DWORD m_dwLlfParamAddress = 0;
  DWORD m_dwConfigAddress = 0;
  DWORD m_dwBanka1Address = 0;
  DWORD m_dwFcTableAddress = 0;
  DWORD m_dwBankImageAddress = 0;
  DWORD m_dwLlfRespStateAddress = 0;
  DWORD m_dwFlashIdAddress = 0;
  DWORD m_dwFailInfoCountAddress = 0;
  DWORD m_dwFailInfoAddress = 0;
  DWORD m_dwSpiStagingAddress = 0;
  DWORD m_dwDlSpiLoaderAddress = 0;
  CString m_strDlSpiLoaderPath;
  CArray<CString> FlashIdList;
  CArray<int> FlashIdFlags;
  wchar_t m_szValidFlashId[500] = {};
  BankFailRecord m_bankFailInfo[kBankFailEntries] = {};
  DWORD m_nFwSize = 0;
  DWORD m_nFwBufferSize = kFwBufferBytes;
  BYTE m_fwBuffer[kFwBufferBytes] = {};
  int m_bSeparateSpiUpdate = 0;
  int m_bSpiPackageFeature = 0;

 private:
  // Records one failure record (channel, CE, type, count) in m_bankFailInfo.
  void RecordBankFailure(int channel, int ce, int errorType, int blocks);
  // The per-bank lines of m_bankFailInfo; `rdt` picks the RDT texts.
  void AppendBankLines(bool rdt, CString& text);
};

// What an operation that is not built yet does: logs "<operation> -> not
// available in this build" and reports failure.
BOOL ReportNotAvailable(const wchar_t* operation);

// Process-wide map from a firmware error code to its category text, filled
// once, before the first translation.
extern CMap<WORD, WORD, CString, const CString&> ErrorCodeTextMap;
void InitErrorCodeMap();
