#include "FlashwrightApp.h"

#include <afxcontrolbars.h>
#include <commctrl.h>

#include <memory>

#include "DebugPrint.h"
#include "FlashwrightDlg.h"
#include "MessageText.h"
#include "ResourceScript.h"

BEGIN_MESSAGE_MAP(CFlashwrightApp, CWinApp)
END_MESSAGE_MAP()

CFlashwrightApp::CFlashwrightApp() {
  RegisterFlashwrightResources();
  m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
}

BOOL CFlashwrightApp::InitInstance() {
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

  {
    CFlashwrightDlg dialog;
    m_pMainWnd = &dialog;
    if (dialog.DoModal() == -1) {
      TRACE(traceAppMsg, 0,
            "Warning: dialog creation failed, so application is terminating unexpectedly.\n");
      TRACE(traceAppMsg, 0,
            "Warning: if you are using MFC controls on the dialog, you cannot #define "
            "_AFX_NO_MFC_CONTROLS_IN_DIALOGS.\n");
    }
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
  return CWinApp::ExitInstance();
}
