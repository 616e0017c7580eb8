// The main dialog: construction, start-up, controls and the standard window
// messages.
#include "FlashwrightDlg.h"

#include <afxmt.h>

#include "AboutDlg.h"
#include "DebugPrint.h"
#include "General.h"
#include "MessageText.h"
#include "Resource.h"
#include "ResourceScript.h"
#include "TestThread.h"
#include "discovery/DeviceOperation.h"

namespace {
// The LANGID for Chinese (PRC) that SystemUiIsChinese compares against the system's default UI
// language; any other language gives the English table.
constexpr LANGID kChineseUiLanguage = 2052;
// The point size InitControls gives the title's font, set by its name in m_strFontName.
constexpr int kTitleFontSize = 10;
}  // namespace

BEGIN_MESSAGE_MAP(CFlashwrightDlg, CDialogEx)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_CLOSE()
ON_WM_QUERYDRAGICON()
ON_MESSAGE(WM_UPDATE_DEVICE_LIST, &CFlashwrightDlg::OnUpdateQxDeviceList)
ON_MESSAGE(WM_SHOW_DEVICE_MESSAGE, &CFlashwrightDlg::OnDeviceMessage)
ON_MESSAGE(WM_UPDATE_FW_RESULT, &CFlashwrightDlg::OnUpdateFwResult)
ON_MESSAGE(WM_UPDATE_SPI_RESULT, &CFlashwrightDlg::OnUpdateSpiResult)
ON_MESSAGE(WM_SELECT_DEVICE_RESULT, &CFlashwrightDlg::OnDeviceSelected)
ON_MESSAGE(WM_MP_FINISHED, &CFlashwrightDlg::OnMpFinished)
ON_MESSAGE(WM_CLOSE_MAIN_WND, &CFlashwrightDlg::OnCloseMainWnd)
ON_MESSAGE(WM_UPDATE_PROGRESS, &CFlashwrightDlg::OnUpdateProgress)
ON_MESSAGE(WM_AUTO_CLOSE_TOOL, &CFlashwrightDlg::OnAutoCloseTool)
ON_MESSAGE(WM_GET_ROM_CODE_CRC, &CFlashwrightDlg::GetROMCodeCrcValue)
ON_MESSAGE(WM_SET_DEVICE_STATE, &CFlashwrightDlg::OnSetDeviceState)
ON_MESSAGE(WM_KEPT_WORK_MOVED, &CFlashwrightDlg::OnKeptWorkMoved)
ON_MESSAGE(WM_RESUME_NOT_STARTED, &CFlashwrightDlg::OnResumeNotStarted)
ON_BN_CLICKED(IDCANCEL, &CFlashwrightDlg::OnBnClickedCancel)
ON_BN_CLICKED(IDC_BTN_UPDATE, &CFlashwrightDlg::OnUpdateClicked)
ON_CBN_SELCHANGE(IDC_COMBO_DEVICE, &CFlashwrightDlg::OnDeviceSelChange)
ON_BN_CLICKED(IDC_BTN_RESCAN, &CFlashwrightDlg::OnRescanClicked)
ON_WM_SHOWWINDOW()
ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

CFlashwrightDlg::CFlashwrightDlg(CWnd* parent) : CDialogEx(IDD_FLASHWRIGHT_DIALOG, parent) {
  RegisterFlashwrightResources();
  // The frame icon is loaded here and the rest by LoadIconResource; the destructor destroys all of
  // them.
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
  LoadIconResource();
}

OperationWorker* CFlashwrightDlg::OwnerWorker() const { return m_pTestThread; }

CFlashwrightDlg::~CFlashwrightDlg() {
  // Only icons that loaded are destroyed; a failed load left its member null.
  HICON* icons[] = {&m_hIcon,     &m_hIconReady,   &m_hIconPass,
                    &m_hIconFail, &m_hIconWarning, &m_hIconSearch};
  for (HICON* icon : icons) {
    if (*icon != nullptr) ::DestroyIcon(*icon);
  }
  // Each of these members is a two-entry array, index 0 English and 1 Chinese, matching the _EN
  // and _CN resources loaded into them.
  for (HICON* pair : {m_hIconUpdate, m_hIconUpdateDisable, m_hIconQuit, m_hIconYes, m_hIconNo}) {
    for (int language = 0; language < 2; ++language) {
      if (pair[language] != nullptr) ::DestroyIcon(pair[language]);
    }
  }
}

void CFlashwrightDlg::LoadIconResource() {
  struct IconLoad {
    HICON* target;
    UINT id;
    const wchar_t* name;
  };
  // Each entry pairs a member with its resource ID and the name the log uses if the load fails;
  // both language variants of an icon share one name.
  const IconLoad loads[] = {
      {&m_hIconReady, IDI_READY, L"ready"},
      {&m_hIconPass, IDI_PASS, L"pass"},
      {&m_hIconFail, IDI_FAIL, L"fail"},
      {&m_hIconWarning, IDI_WARNING, L"war"},
      {&m_hIconSearch, IDI_SEARCH, L"search"},
      {&m_hIconUpdate[0], IDI_UPDATE_EN, L"update"},
      {&m_hIconUpdate[1], IDI_UPDATE_CN, L"update"},
      {&m_hIconUpdateDisable[0], IDI_UPDATE_DISABLE_EN, L"update_disable"},
      {&m_hIconUpdateDisable[1], IDI_UPDATE_DISABLE_CN, L"update_disable"},
      {&m_hIconQuit[0], IDI_QUIT_EN, L"quit"},
      {&m_hIconQuit[1], IDI_QUIT_CN, L"quit"},
      {&m_hIconYes[0], IDI_YES_EN, L"yes"},
      {&m_hIconYes[1], IDI_YES_CN, L"yes"},
      {&m_hIconNo[0], IDI_NO_EN, L"no"},
      {&m_hIconNo[1], IDI_NO_CN, L"no"},
  };
  for (const IconLoad& load : loads) {
    *load.target = ::LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(load.id));
    // A failed load leaves the member null and logs the system error code; the button then simply
    // has no icon for it.
    if (*load.target == nullptr) {
      DebugPrint(L"%s -> Load %s.icon error, error num: %d\n", L"CFlashwrightDlg::LoadIconResource",
                 load.name, static_cast<int>(::GetLastError()));
    }
  }
}

void CFlashwrightDlg::DoDataExchange(CDataExchange* exchange) {
  CDialogEx::DoDataExchange(exchange);
  DDX_Control(exchange, IDC_STATIC_TITLE, m_staticTitle);
  DDX_Control(exchange, IDC_STATIC_STATUS, m_staticStatus);
  DDX_Control(exchange, IDC_BTN_RESCAN, m_btnRescan);
  DDX_Control(exchange, IDC_BTN_UPDATE, m_btnUpdate);
  DDX_Control(exchange, IDCANCEL, m_btnQuit);
  DDX_Control(exchange, IDC_BTN_STATUS, m_btnStatus);
  DDX_Control(exchange, IDC_COMBO_DEVICE, m_comboDevice);
  DDX_Control(exchange, IDC_PROGRESS, m_progress);
}

CString CFlashwrightDlg::GetUiText(int id) const { return GetUiTableText(m_bChineseUi, id); }

BOOL CFlashwrightDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  // Records the thread this runs on, the window's thread.
  m_uiThreadId = ::GetCurrentThreadId();
  CString aboutText;
  if (aboutText.LoadString(IDS_ABOUTBOX) && !aboutText.IsEmpty()) {
    if (CMenu* menu = GetSystemMenu(FALSE); menu != nullptr) {
      menu->AppendMenu(MF_SEPARATOR);
      menu->AppendMenu(MF_STRING, IDM_ABOUTBOX, aboutText.GetString());
    }
  }
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  // The order matters: the language must be known before InitControls picks icons and texts by
  // m_bChineseUi, and the worker must exist before RequestScan posts to it.
  ReadDeviceState();
  GetSettingFromConfig();
  DetectUiLanguage();
  InitPaths();
  (void)SavePackagePath();
  UpdateTitle();
  InitControls();
  StartTestThread();
  RequestScan();
  ReadMacAddress();
  (void)ManageReleaseFolder();
  ReadHibernateSetting();
  return TRUE;
}

void CFlashwrightDlg::ReadMacAddress() {
  constexpr int kTailChars = 8;
  CString address;
  if (DeviceOperation::GetNetAdapterMacAddr(address)) {
    // Keeps the address's last eight characters; a shorter address is kept whole, and a failed
    // read gives eight zeros.
    m_strMacTail = address.Right(kTailChars);
  } else {
    m_strMacTail = L"00000000";
  }
}

int CFlashwrightDlg::SystemUiIsChinese() {
  // Returns 1 or 0 rather than a bool because the result indexes the two-entry icon arrays and the
  // text table.
  return ::GetSystemDefaultUILanguage() == kChineseUiLanguage ? 1 : 0;
}

void CFlashwrightDlg::DetectUiLanguage() { m_bChineseUi = SystemUiIsChinese(); }

void CFlashwrightDlg::InitPaths() {
  CGeneral::GetExeDir(m_strToolDir);
  m_strResDir = m_strToolDir + L"Res\\";
  m_strLlfDir = m_strResDir + L"LLF\\";
  m_bLlfFolder = CGeneral::IsDirExist(m_strLlfDir) ? 1 : 0;
}

void CFlashwrightDlg::UpdateTitle() {
  CString version;
  CGeneral::GetFileVersion(version);
  SYSTEMTIME built{};
  CGeneral::GetBuildDate(&built);
  CString title;
  // Each date field is zero-padded, so the title ends in the version, an underscore and eight
  // digits: year, month, day.
  title.Format(L"Flashwright %s_%04d%02d%02d", version.GetString(), built.wYear, built.wMonth,
               built.wDay);
  SetWindowText(title);
}

void CFlashwrightDlg::InitControls() {
  for (CButtonST* button : {&m_btnRescan, &m_btnStatus, &m_btnUpdate, &m_btnQuit}) {
    button->DrawTransparent();
  }
  // Status and update stay disabled until the worker reports a drive; the progress bar shows only
  // while an update runs.
  m_btnStatus.EnableWindow(FALSE);
  m_btnUpdate.EnableWindow(FALSE);
  m_progress.ShowWindow(SW_HIDE);
  m_btnRescan.SetIcon(m_hIconSearch);
  m_btnUpdate.SetIcon(m_hIconUpdate[m_bChineseUi]);
  m_btnQuit.SetIcon(m_hIconQuit[m_bChineseUi]);
  m_btnRescan.SizeToContent();
  m_btnUpdate.SizeToContent();
  m_btnQuit.SizeToContent();
  m_staticTitle.SetTextColor(m_clrNormal, FALSE);
  m_staticTitle.SetBold(TRUE, FALSE);
  m_staticTitle.SetFont(m_strFontName.GetString(), kTitleFontSize, FALSE);
  m_staticTitle.SetWindowText(GetUiText(0).GetString());
}

void CFlashwrightDlg::StartTestThread() {
  // The thread starts suspended so that m_bAutoDelete can be cleared before it runs; otherwise the
  // thread object could delete itself on exit while m_pTestThread still points at it.
  m_pTestThread = static_cast<CTestThread*>(
      AfxBeginThread(RUNTIME_CLASS(CTestThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  // On failure m_pTestThread stays null, and RequestScan and the other users check for that.
  if (m_pTestThread == nullptr) return;
  m_pTestThread->m_bAutoDelete = FALSE;
  m_pTestThread->ResumeThread();
}

void CFlashwrightDlg::RequestScan() {
  if (m_pTestThread != nullptr) m_pTestThread->PostThreadMessage(WM_SCAN_DEVICE, 0, 0);
}

void CFlashwrightDlg::ShowMainWindow(int showCommand) {
  // SW_SHOW sets the visible flag that OnWindowPosChanging checks, and becomes SW_SHOWNORMAL;
  // SW_HIDE clears the flag, and any other command changes nothing but the window.
  if (showCommand == SW_SHOW) {
    m_bWindowVisible = 1;
    showCommand = SW_SHOWNORMAL;
  } else if (showCommand == SW_HIDE) {
    m_bWindowVisible = 0;
  }
  ShowWindow(showCommand);
}

void CFlashwrightDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // The system uses the low four bits of a system command ID, so they are masked off before the
  // comparison.
  if ((id & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    CDialogEx::OnSysCommand(id, lParam);
  }
}

void CFlashwrightDlg::OnPaint() {
  if (!IsIconic()) {
    CDialogEx::OnPaint();
    return;
  }
  // While minimized, the client area is painted with the icon, centered; the +1 rounds an odd gap
  // up, so a 33-pixel width with a 32-pixel icon puts it at x = 1.
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  CRect client;
  GetClientRect(&client);
  dc.DrawIcon((client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
              (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2, m_hIcon);
}

HCURSOR CFlashwrightDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CFlashwrightDlg::OnShowWindow(BOOL show, UINT status) {
  CDialogEx::OnShowWindow(show, status);
}

void CFlashwrightDlg::OnWindowPosChanging(WINDOWPOS* position) {
  // While the visible flag is 0, every position change has its show flag removed, so the dialog's
  // own showing at DoModal leaves it hidden until ShowMainWindow(SW_SHOW).
  if (m_bWindowVisible) return;
  position->flags &= ~static_cast<UINT>(SWP_SHOWWINDOW);
  CDialogEx::OnWindowPosChanging(position);
}

LRESULT CFlashwrightDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A power broadcast is logged by name when its code is in the table (other codes log nothing),
  // and an automatic resume also runs OnResumeFromSleep. Every message still reaches the base
  // WindowProc.
  if (message == WM_POWERBROADCAST) {
    struct PowerEvent {
      WPARAM code;
      const wchar_t* name;
    };
    static constexpr PowerEvent kEvents[] = {
        {0, L"PBT_APMQUERYSUSPEND Event"},
        {2, L"PBT_APMQUERYSUSPENDFAILED Event"},
        {4, L"PBT_APMSUSPEND Event"},
        {6, L"PBT_APMRESUMECRITICAL Event"},
        {7, L"PBT_APMRESUMESUSPEND Event"},
        {9, L"PBT_APMBATTERYLOW Event"},
        {10, L"PBT_APMPOWERSTATUSCHANGE Event"},
        {11, L"PBT_APMOEMEVENT Event"},
        {18, L"PBT_APMRESUMEAUTOMATIC Event"},
    };
    for (const PowerEvent& event : kEvents) {
      if (event.code == wParam)
        DebugPrint(L"%s -> %s\n", L"CFlashwrightDlg::WindowProc", event.name);
    }
    if (wParam == PBT_APMRESUMEAUTOMATIC) OnResumeFromSleep();
  }
  return CDialogEx::WindowProc(message, wParam, lParam);
}
