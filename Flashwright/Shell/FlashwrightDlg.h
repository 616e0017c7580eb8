// CFlashwrightDlg: the program's window. It starts the worker thread, shows
// what the worker and the operation engine report, and keeps the settings,
// paths and state flags that the worker and the engine read through it.
#pragma once

#include <BtnST.h>
#include <afxcmn.h>
#include <afxdialogex.h>
#include <afxwin.h>

#include <functional>
#include <optional>
#include <vector>

#include "ColorStatic.h"
#include "DriveMark.h"
#include "KeptWork.h"
#include "Messages.h"
#include "OperationOwner.h"
#include "SetAsideWork.h"

class CIniFile;
class CTestThread;
class ReceivedText;

// The members the operation engine reads (the package paths, the clean-SMART
// and secure-erase settings, ...) are OperationOwner's, which the dialog is.
class CFlashwrightDlg : public CDialogEx, public OperationOwner {
 public:
  explicit CFlashwrightDlg(CWnd* parent = nullptr);
  ~CFlashwrightDlg() override;

  [[nodiscard]] OperationWorker* OwnerWorker() const override;
  std::optional<SetAsideWork> SetAsideWorkAndItsTask(const DriveMark* by,
                                                     const wchar_t* where) override;
  bool BringBackWorkAndItsTask(const SetAsideWork& work, const DriveMark* by,
                               const wchar_t* where) override;
  // The window's copy of the kept state follows work the worker moved, on
  // the window's thread: `state` is the state kept now, and `takenUp` that
  // the run's pending work was taken up by a request.
  void NoteKeptWork(DWORD state, bool takenUp);
  // Runs `move` of kept work: a request's (`by` its drive) at once; the
  // window's own (`by` nullptr) only while no request holds the kept work
  // (KeptWorkHold.h), checked and made in one step. False when a request
  // held it and nothing ran.
  bool MoveUnlessARequestHolds(const DriveMark* by, const std::function<void()>& move);

  [[nodiscard]] CString GetUiText(int id) const;
  // 1 when the system's default UI language is Chinese (PRC): the UI texts'
  // table, fixed for the program's run.
  [[nodiscard]] static int SystemUiIsChinese();
  void GetSettingFromConfig();
  // setting.ini of the program's folder `toolDir`, loaded (a missing or
  // unreadable file leaves every key at its default), and its LAZY_MODE:
  // read by GetSettingFromConfig and by a start the application refuses.
  static void LoadSettingsFile(const CString& toolDir, CIniFile* settings);
  [[nodiscard]] static BOOL LazyModeSetting(const CIniFile& settings);
  int VerifyDeviceConsistency(int count);
  void ShowMainWindow(int showCommand);
  static DWORD CalCrc32(const BYTE* data, int length);

  // ---- external commands and the power-cycle state ----
  // Runs "cmd.exe /c <command>"; 1 when its output counts as success.
  int ExecCmdLine(const CString& command);
  void ReadDeviceState();
  int SavePackagePath();
  int ClearRegeditInfo();
  int RegisterAutoRun();
  int UnRegisterAutoRun();
  // Leaves nothing of the ended work for the next logon: the task removed,
  // every set-aside copy of the work deleted, the state and the values kept
  // for it emptied. Runs before the text that ends the work: a person who
  // powers off as soon as the text shows must not have the work started
  // again at the next logon.
  void SettleEndedWork();
  // After the power cycle: does the updated drive report the version the
  // update wrote? Counts the retries and ends the wait.
  void CheckUpdateAfterReboot();
  // Counts a start whose pending work did not go on (its drive absent, or
  // the check after the restart not confirmed) in "RebootTimes": 1 while
  // retries remain, 0 past REBOOT_RETRY (nothing counted).
  int CountRetry();
  // The run's pending flow, resumed on its listed drive, did not go on:
  // counted in "ResumeFailTimes"; past REBOOT_RETRY the logon task goes and
  // the work stays kept for its drive, unless `driveNeedsNothing` (the
  // drive reports what the flow needs no more): then the work ends.
  void NoteResumeNotStarted(const wchar_t* where, bool driveNeedsNothing);
  // The check after the restart ends unconfirmed: state, values and task
  // settled, then "Fw Update Fail".
  void FailUnconfirmedCheck();
  // No listed drive is the one the pending work is for (or none is
  // listed): each start of the run that finds it absent counts. A check
  // after the restart stores its state again for another power cycle; past
  // REBOOT_RETRY it fails, and the result is false (the caller shows what it
  // shows without the check). A flow's window shows `text` (text 24, or "No
  // Device"), selects none and starts nothing by itself; past REBOOT_RETRY
  // its work is set aside, so that it no longer starts the program at every
  // logon. True when the window shows the wait.
  bool AwaitKeptWorkDrive(const CString& text);
  // The state of the work pending for this list: the one the run started
  // with until it is taken up, then the one kept now.
  [[nodiscard]] DWORD PendingState() const;
  // The list entry (of the `listed` drives) that work pending in state
  // `pending` continues on: the drive the kept work is for (the one the work
  // was started on), or kNoPendingEntry when no listed drive is that drive;
  // entry 0 when nothing is pending, or the check after the restart has run.
  static constexpr int kNoPendingEntry = kNoListedEntry;
  int PendingWorkEntry(DWORD pending, const std::vector<DriveMark>& listed);
  // The worker's listed drives and the selected one, read under the
  // worker's lock.
  [[nodiscard]] DriveListing SelectedDriveListing();
  // No listed drive is the one the pending work waits for: the window shows
  // `text`, selects none and starts nothing by itself.
  void ShowPendingDriveAbsent(const CString& text);
  // The failure text that names the drive the pending work waits for.
  [[nodiscard]] CString PendingDriveAbsentText();
  // With nothing pending, work set aside for a listed drive comes back as
  // the run's pending work (the first listed drive's); its state, or 0.
  DWORD BringBackListedWork(const std::vector<DriveMark>& listed);
  int SystemPoweroff();
  // Switches the selected drive back to the driver recorded before the
  // program changed it.
  void RestoreDriver();
  void OnResumeFromSleep();
  void ReadHibernateSetting();
  int ManageReleaseFolder();

  HICON m_hIcon = nullptr;
  HICON m_hIconReady = nullptr;
  HICON m_hIconPass = nullptr;
  HICON m_hIconFail = nullptr;
  HICON m_hIconWarning = nullptr;
  HICON m_hIconSearch = nullptr;
  HICON m_hIconUpdate[2] = {};
  HICON m_hIconUpdateDisable[2] = {};
  HICON m_hIconQuit[2] = {};
  HICON m_hIconYes[2] = {};
  HICON m_hIconNo[2] = {};

  CColorStatic m_staticTitle;
  CColorStatic m_staticStatus;
  CButtonST m_btnRescan;
  CButtonST m_btnUpdate;
  CButtonST m_btnQuit;
  CButtonST m_btnStatus;
  CComboBox m_comboDevice;
  CProgressCtrl m_progress;

  CString m_strFontName = L"Courier New";
  COLORREF m_clrPass = RGB(0, 200, 0);
  COLORREF m_clrFail = RGB(244, 20, 20);
  COLORREF m_clrNormal = RGB(75, 75, 75);
  int m_bChineseUi = 0;
  CTestThread* m_pTestThread = nullptr;

  CString m_strToolDir;
  CString m_strResDir;
  CString m_strConfigPath;
  int m_bLlfFolder = 0;
  DWORD m_nDeviceState = 0;
  int m_bPendingWork = 0;
  CString m_strDriverName;
  int m_bHibernateEnabled = 0;

  // Settings of setting.ini.
  int m_bLazyMode = 0;
  int m_nAutoCloseWait = 30;
  int m_nRebootWait = 15;
  int m_nRebootRetry = 2;
  int m_nRebootTimes = 0;
  int m_bWindowVisible = 0;
  int m_bSilenceMode = 0;
  int m_bSupportNotWs = 0;
  CString m_strIdentifyName;
  // LAZY_MODE starts the update by itself once per run: a selection that
  // follows (the rescan after a driver switch) starts nothing again.
  int m_bLazyUpdateStarted = 0;

 protected:
  void DoDataExchange(CDataExchange* exchange) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;

  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnPaint();
  afx_msg void OnClose();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg LRESULT OnUpdateQxDeviceList(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDeviceMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUpdateFwResult(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUpdateSpiResult(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDeviceSelected(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMpFinished(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCloseMainWnd(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnUpdateProgress(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnAutoCloseTool(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT GetROMCodeCrcValue(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSetDeviceState(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnKeptWorkMoved(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnResumeNotStarted(WPARAM wParam, LPARAM lParam);
  afx_msg void OnBnClickedCancel();
  afx_msg void OnUpdateClicked();
  afx_msg void OnDeviceSelChange();
  afx_msg void OnRescanClicked();
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnWindowPosChanging(WINDOWPOS* position);

  DECLARE_MESSAGE_MAP()

 private:
  void LoadIconResource();
  void DetectUiLanguage();
  void InitPaths();
  void UpdateTitle();
  void InitControls();
  void StartTestThread();
  void RequestScan();
  void ReadMacAddress();
  void ContinuePendingWork();
  // Shows the status line in `color` with `text` (the progress bar hides).
  void ShowStatusText(COLORREF color, const CString& text);
  void ShowProgressBar();
  void SetUpdateButton(BOOL enabled);
  // The result of a device message or an update result.
  void ShowResult(BOOL success, const CString& failureText, HICON failureIcon,
                  COLORREF failureColor);
  // The update result of drive `dut` (a null text: it took its image),
  // shown as the result of the whole request.
  void ShowUpdateResult(int dut, const ReceivedText& received, HICON failureIcon,
                        COLORREF failureColor);

  // The first failure the current update request reported.
  struct UpdateFailure {
    bool reported = false;
    CString text;
    HICON icon = nullptr;
    COLORREF color = 0;
  };
  UpdateFailure m_updateFailure;
  DWORD m_uiThreadId = 0;
};
