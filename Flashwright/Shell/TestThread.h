// CTestThread: the one worker thread. It owns the device list of the last
// scan (one facade per listed drive) and the selected device; the dialog
// talks to it by thread messages and it answers with window messages to the
// application's main window.
#pragma once

#include <afxwin.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "FlashIdentification.h"
#include "MPTestOperation.h"
#include "Messages.h"
#include "OperationOwner.h"
#include "QrxSSD.h"
#include "SetAsideWork.h"

class CFlashwrightDlg;

// The instance lists the scans fill hold this many entries.
inline constexpr int kScanListEntries = 128;
// Slots of the NVMe device library's device table.
inline constexpr int kNvmeDeviceSlots = 16;

// The members and helpers the operation engine calls back are
// OperationWorker's, which the worker is.
class CTestThread : public CWinThread, public OperationWorker {
  DECLARE_DYNCREATE(CTestThread)

 public:
  CTestThread();
  ~CTestThread() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  // UI text `index` in the dialog's UI language.
  [[nodiscard]] CString GetUiText(int index);
  void ClearDeviceList();
  void PostProgress(int percent);

  // The device at list position `index`; nullptr outside the list.
  [[nodiscard]] QrxSSD* DeviceAt(int index) const override;

  // The worker holds this lock while it handles a message. The UI thread's
  // direct calls into the worker's state take it with LockFromUiThread,
  // which keeps answering messages sent to the UI thread while it waits,
  // so a handler that sends to the dialog (the ROM-CRC request) never
  // deadlocks against it. A handler of such a sent message runs while the
  // worker is blocked in the send and must not take the lock.
  using StateLock = std::unique_lock<std::recursive_mutex>;
  [[nodiscard]] StateLock LockFromUiThread();

  // The dialog notes each LLF request before it posts it: whether it
  // resumes the run's pending work (a resumed flow asks no question). The
  // request's handler takes the oldest note, so a selection the person
  // makes after the post changes nothing of the request.
  void NoteLlfRequest(bool resuming);

  // ---- scans (TestThreadScan.cpp) ----
  int ScanAllDevices();
  int ScanNewNvmeDevice();
  int ScanNewAtaDevice();
  int ScanNewNvmeDeviceUSB();

  // ---- selection and the operation object (TestThreadSelect.cpp,
  // TestThreadFactory.cpp) ----
  // The only place operation objects are made: the class of the selected
  // drive's family, reset for DUT 0 and initialised. Always TRUE.
  BOOL InitMpTestOperation();
  // Reads the selected drive's information again and selects it anew
  // without announcing a ready drive (after a driver switch).
  void RescanQxDevice();

  // ---- package folders of the selected drive (TestThreadPackage.cpp) ----
  CString GetFwVersionFromFile() override;
  // The update's firmware sub-folder of the selected drive, by what its
  // system block (ReadSystemBlock, read before) named; FALSE when its flash
  // names none.
  BOOL UpdateFWUpdatePath(CString* subFolder);
  BOOL UpdateFWUpdatePathSata(CString* subFolder);
  BOOL UpdateLlfFWPath(CString mappedFolder);
  BOOL UpdateConfigFWPath(const CStringArray& configFiles, unsigned capacityGiB);
  BOOL UpdateConfigFWPath(unsigned capacityGiB);
  BOOL UpdateConfigFWPath(CString key, unsigned capacityGiB);

  // ---- the NVMe driver switch (TestThreadDriver.cpp) ----
  BOOL TryToUpdateDriver(int kind, int waitSeconds);
  BOOL UpdateDriver(int kind, int waitSeconds);
  BOOL BothFilesExist(CString first, CString second);
  BOOL InstallDriverCertificates(CString driverFolder);
  BOOL ConfirmDriverReady();
  BOOL SetDeviceEnabledByDevcon(int action, int waitSeconds);

  // ---- flash and LLF information (TestThreadLlfInfo.cpp,
  // TestThreadChecks.cpp) ----
  BOOL LoadFlashInfo(CString folder) override;
  BOOL LoadTimeDriveInfo(CString folder) override;
  BOOL LoadFlashAndTimingInfo(CString folder);
  BOOL SaveLlfInfoToRegistry() override;
  BOOL RecoverLlfInfoFromRegistry();
  BOOL RecoverLlfInfoFromSpi();
  BOOL GenerateSblkInfoForUpdate();
  BOOL CheckFwVerAfterUpdate(const CString& expected);
  int CheckFwVersion();
  void CheckDiskReady();
  BOOL IsDeviceWholeSystem(int* wholeSystem);
  BOOL IsSafeToFormat();
  BOOL ReloadConfig();
  BOOL ReloadPackageConfig();
  BOOL ReadFilePrefix(CString path, char* data, int* length);

  std::unique_ptr<MPTestOperation> m_pMpTestOperation;
  CFlashwrightDlg* m_pMainDlg = nullptr;
  wchar_t DeviceNameTable[kDeviceNameTableChars] = {};
  int m_nNvmeCount = 0;
  int m_nSataCount = 0;
  DEVINST m_nvmeDevInsts[kScanListEntries] = {};
  DEVINST m_sataDevInsts[kScanListEntries] = {};
  int m_sataNoDiskFlags[kScanListEntries] = {};
  std::vector<std::unique_ptr<QrxSSD>> m_devices;
  QrxSSD* m_pCurDevice = nullptr;
  CString m_strFwFile;
  CString m_strBanka1File;
  CString m_strBankImageFile;
  CString m_strNandListPattern;
  CString m_strNandType;
  CString m_strConfigName;
  CString m_strPackageFwVersion;
  int m_bTroubleWithOS = 0;

 private:
  std::mutex llfRequestsMutex_;
  std::vector<bool> llfRequestsResuming_;  // oldest first

 protected:
  // ---- thread-message handlers ----
  void OnScanDevices(WPARAM wParam, LPARAM lParam);
  void OnSelectDevice(WPARAM wParam, LPARAM lParam);
  void OnUpdateFw(WPARAM wParam, LPARAM lParam);
  void OnLlfUpdate(WPARAM wParam, LPARAM lParam);
  void OnExitThread(WPARAM wParam, LPARAM lParam);
  void OnWaitCheckDeviceResult(WPARAM wParam, LPARAM lParam);
  void OnWaitPowerOff(WPARAM wParam, LPARAM lParam);
  void OnUpdateDriverMsg(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

 private:
  [[nodiscard]] StateLock LockForHandler() { return StateLock(stateMutex_); }
  // Appends a facade bound to (slot, instance, kind) after its information
  // reads; `where` names the scan in the log.
  void AddDevice(const wchar_t* where, int slot, DEVINST instance, int interfaceKind);
  // How many more drives the list takes, at most `tableSlots` of one scan.
  [[nodiscard]] int ListRoom(int found, int tableSlots) const;
  // The main window's handle, for posts.
  [[nodiscard]] HWND MainWindow();
  // Posts a UI text (or a text) written into DeviceNameTable, as an owned
  // copy.
  void PostUiText(UINT message, WPARAM wParam, int uiTextId);
  void PostText(UINT message, WPARAM wParam, const CString& text);
  // A selection or request that failed before it touched the drive's data:
  // refused as the selection's answer (the update button off), and shown
  // as a failure (the fail icon), with the text that names what failed.
  // A package that holds nothing for the drive is no failure: it answers
  // UI text 2 alone.
  void ReportFailure(const CString& text);
  // The answer of a selection or request that found nothing in the package
  // for the selected drive: UI text 2 only when the drive and its flash were
  // read and no flow waits on the drive; what the program could not read of
  // them is a failure, with the text that names it. A drive with a flow
  // pending needs the package to finish it: the package could not be read
  // for it, a failure with the package's text.
  void ReportNothingForDrive();
  // The answer of a resumed request whose drive reports what its flow needs
  // no more: UI text 2, or what the program could not read of the drive.
  void ReportDriveNeedsNothing();
  // A flow is pending on the selected drive (not the check after the
  // restart, which reads the drive alone).
  [[nodiscard]] bool FlowPendsOnDrive();
  // That failure's text; empty when nothing went unread.
  [[nodiscard]] CString UnreadDriveText();
  // Posts the text DeviceNameTable holds, as an owned copy.
  void PostTableText(UINT message, WPARAM wParam);
  // The selection's steps for list position `index`; a ready drive is
  // announced only with `announceReady`. False when the selection failed
  // (its text is posted).
  bool SelectDevice(int index, BOOL llf, bool announceReady);
  // The firmware text of the selected drive and the sub-folder the mapping
  // file names for it (steps of the selection).
  CString DeviceFwText();
  CString MappedFwFolder(CString* fwText);
  bool CheckPackage(BOOL llf);
  // The update request on the selected drive (every listed drive with
  // MULTI_DEVICE), under its hold on the kept work.
  void UpdateWithTheHold();
  // The update job and the SPI step on one drive; whether the drive took
  // its image.
  bool UpdateOneDevice(QrxSSD* device);
  // What an LLF request did with the kept work before its flow starts.
  struct KeptWorkTaken {
    bool confirmed = false;  // the person answered the question
    // Another drive's pending work, set aside for this drive's flow.
    std::optional<SetAsideWork> setAside;
    bool ownBroughtBack = false;  // this drive's set-aside work came back
    bool flowStarted = false;     // the flow began: what it set aside stays so
    // The resumed flow's drive reports what the flow needs no more.
    bool driveNeedsNothing = false;
  };
  // The LLF request up to the flow's start; false when it did not start.
  // `resumeState` is the state the flow resumes from, 0 where it starts
  // afresh; `resuming` that the request resumes the run's pending work.
  bool StartLlfFlow(bool resuming, LPARAM* resumeState, KeptWorkTaken* taken);
  // The LLF request's question before a flow that destroys data.
  bool ConfirmFlow();
  // Before the request touches the drive: another drive's pending work
  // gives way to this drive's flow once the person confirms it (set aside
  // until the flow starts, back if it does not), this drive's own set-aside
  // work comes back, the state to resume from is this drive's or 0, and the
  // kept values become this drive's. False ends the request.
  bool TakeUpKeptWork(LPARAM* resumeState, KeptWorkTaken* taken);
  // Set-aside work this drive's flow takes up: its own, or work that names
  // no drive once the person confirms it for this drive. False ends the
  // request (the person declined).
  bool TakeUpSetAsideWork(const DriveListing& listing, LPARAM* resumeState, KeptWorkTaken* taken);
  // A request whose flow did not start leaves the pending work as it was.
  void PutBackKeptWork(const KeptWorkTaken& taken);
  // The end of an LLF request that started no flow, or whose flow failed:
  // the driver back, and what the request kept or moved put back.
  void EndRequestWithoutPass(LPARAM resumeState, const KeptWorkTaken& taken);
  // The oldest noted LLF request's resuming; the dialog's pending flag for
  // a request it did not note.
  bool TakeLlfRequestResuming();
  bool PrepareLlfByFlashType();
  // `driveNeedsNothing` is set where a resumed flow's drive reports what
  // the flow needs no more.
  bool PrepareLlfByPackage(bool resuming, bool* driveNeedsNothing);
  // The configuration image of the LLF request; false ends the request.
  bool WriteLlfConfiguration();
  // A fresh operation object on the selected drive reads its system block;
  // false (and the failure reported) when it cannot.
  bool ReadSystemBlock();
  // The operation object reads the selected drive's system block; false
  // (and the failure reported) when it cannot.
  bool GetSblkInfoOrReport();
  // Writes the configuration image "config.bin" beside the program into
  // `path`; false (and the failure shown) when it cannot be written.
  bool WriteConfigImage(CString* path);
  // The package configuration the thread starts with.
  void LoadStartupConfiguration();
  // Loads `path` as the configuration INI and reads its serial-number
  // range, which follows the configuration in use.
  static BOOL LoadConfiguration(const CString& path);
  // The serial number (and world wide name) of the LLF request's drive;
  // false ends the request (its report is made).
  bool AssignSerialNumber();
  // Whether the selected drive's controller IDs are four hex digits each, so
  // that they may stand on devcon's command line; logs for `where` if not.
  [[nodiscard]] bool HasDevconHardwareId(const wchar_t* where) const;
  // The list position of the selected drive; -1 when none.
  [[nodiscard]] int CurrentIndex() const;

  std::recursive_mutex stateMutex_;
};
