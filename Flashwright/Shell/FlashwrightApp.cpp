#include "FlashwrightApp.h"

#include <afxcontrolbars.h>
#include <commctrl.h>

#include <memory>

#include "DebugPrint.h"
#include "FlashwrightDlg.h"
#include "General.h"
#include "MessageText.h"
#include "ResourceScript.h"
#include "UiTextIds.h"
#include "ini/IniFile.h"

BEGIN_MESSAGE_MAP(CFlashwrightApp, CWinApp)
END_MESSAGE_MAP()

CFlashwrightApp::CFlashwrightApp() {
  RegisterFlashwrightResources();
  m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

BOOL CFlashwrightApp::InitInstance() {
  // Two programs on one drive interleave their writes (the QC1200 line's
  // NOR loses its update record): before anything reaches a drive, the
  // first program takes the PC's one name, and a second finds it taken (or
  // cannot take it at all).
  m_hOneProgram = ::CreateMutexW(nullptr, FALSE, kOneProgramMutexName);
  m_bAnotherProgramRuns =
      m_hOneProgram == nullptr || ::GetLastError() == ERROR_ALREADY_EXISTS ? TRUE : FALSE;

  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  auto shellManager = std::make_unique<CShellManager>();
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));
  SetRegistryKey(L"Local AppWizard-Generated Applications");

  AllocMessageTables();
  FillMessageTables();
  CreateDebugPrintLock();
  InitializeCriticalSection(&SerialNumLock);
  InitializeCriticalSection(&FlashDetectLock);
  InitializeCriticalSection(&TraceDataLock);

  if (m_bAnotherProgramRuns) {
    ReportAnotherProgram();
    return FALSE;
  }
  {
    CFlashwrightDlg dialog;
    m_pMainWnd = &dialog;
    const INT_PTR result = dialog.DoModal();
    // The dialog ends by the destruction of its window (the worker's close
    // request), not by EndDialog, and a modal run that ends so returns -1,
    // as one whose dialog could not be created does. The framework forgets
    // its main window when the window is destroyed: a dialog still named
    // the main window never had one.
    if (result == -1 && m_pMainWnd == &dialog) {
      TRACE(traceAppMsg, 0,
            "Warning: dialog creation failed, so application is terminating unexpectedly.\n");
      TRACE(traceAppMsg, 0,
            "Warning: if you are using MFC controls on the dialog, you cannot #define "
            "_AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n");
    }
    // The dialog ends with this block: nothing may reach it as the main
    // window afterwards (the framework destroys a main window left named).
    m_pMainWnd = nullptr;
  }
  shellManager.reset();
  ControlBarCleanUp();
  return FALSE;
}

int CFlashwrightApp::ExitInstance() {
  FreeMessageTables();
  DeleteDebugPrintLock();
  DeleteCriticalSection(&SerialNumLock);
  DeleteCriticalSection(&FlashDetectLock);
  DeleteCriticalSection(&TraceDataLock);
  if (m_hOneProgram != nullptr) (void)::CloseHandle(m_hOneProgram);
  m_hOneProgram = nullptr;
  const int result = CWinApp::ExitInstance();
  return m_bAnotherProgramRuns ? kExitAnotherProgramRuns : result;
}

void CFlashwrightApp::ReportAnotherProgram() {
  const CString text(GetUiTableText(CFlashwrightDlg::SystemUiIsChinese(), kUiTextAnotherProgram));
  DebugPrint(L"%s -> %s\n", L"CFlashwrightApp::InitInstance", text.GetString());
  CString toolDir;
  CGeneral::GetExeDir(toolDir);
  CIniFile settings;
  CFlashwrightDlg::LoadSettingsFile(toolDir, &settings);
  if (!CFlashwrightDlg::LazyModeSetting(settings)) {
    (void)AfxMessageBox(text.GetString(), MB_OK | MB_ICONWARNING);
  }
}
