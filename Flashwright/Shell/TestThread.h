// CTestThread: the one worker thread. It owns the device list of the last
// scan (one facade per listed drive) and the selected device; the dialog
// talks to it by thread messages and it answers with window messages to the
// application's main window.
#pragma once

#include <afxwin.h>

#include <memory>
#include <mutex>
#include <vector>

#include "Messages.h"
#include "QrxSSD.h"

class CFlashwrightDlg;

// The instance lists the scans fill hold this many entries.
inline constexpr int kScanListEntries = 128;
// Slots of the NVMe device library's device table.
inline constexpr int kNvmeDeviceSlots = 16;

class CTestThread : public CWinThread {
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
  [[nodiscard]] QrxSSD* DeviceAt(int index) const;

  // The worker holds this lock while it handles a message. The UI thread's
  // direct calls into the worker's state take it with LockFromUiThread,
  // which keeps answering messages sent to the UI thread while it waits,
  // so a handler that sends to the dialog (the ROM-CRC request) never
  // deadlocks against it. A handler of such a sent message runs while the
  // worker is blocked in the send and must not take the lock.
  using StateLock = std::unique_lock<std::recursive_mutex>;
  [[nodiscard]] StateLock LockFromUiThread();

  // ---- scans (TestThreadScan.cpp) ----
  int ScanAllDevices();
  int ScanNewNvmeDevice();
  int ScanNewAtaDevice();
  int ScanNewNvmeDeviceUSB();

  CFlashwrightDlg* m_pMainDlg = nullptr;
  wchar_t DeviceNameTable[kDeviceNameTableChars] = {};
  int m_nDeviceCount = 0;
  int m_nNvmeCount = 0;
  int m_nSataCount = 0;
  DEVINST m_nvmeDevInsts[kScanListEntries] = {};
  DEVINST m_sataDevInsts[kScanListEntries] = {};
  int m_sataNoDiskFlags[kScanListEntries] = {};
  std::vector<std::unique_ptr<QrxSSD>> m_devices;
  QrxSSD* m_pCurDevice = nullptr;
  CString m_strFwPath;
  CString m_strFwFile;
  CString m_strBanka1File;
  CString m_strBankImageFile;
  CString m_strNandListPattern;
  CString m_strNandType;
  CString m_strConfigName;
  CString m_strPackageFwVersion;
  CString m_strFwVerFolder;
  int m_bTroubleWithOS = 0;

 protected:
  // ---- thread-message handlers ----
  void OnScanDevices(WPARAM wParam, LPARAM lParam);
  void OnSelectDevice(WPARAM wParam, LPARAM lParam);
  void OnUpdateFw(WPARAM wParam, LPARAM lParam);
  void OnExitThread(WPARAM wParam, LPARAM lParam);
  void OnWaitCheckDeviceResult(WPARAM wParam, LPARAM lParam);
  void OnWaitPowerOff(WPARAM wParam, LPARAM lParam);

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
  // Posts a UI text written into DeviceNameTable, as an owned copy.
  void PostUiText(UINT message, WPARAM wParam, int uiTextId);

  std::recursive_mutex stateMutex_;
};
