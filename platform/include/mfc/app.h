// The application object: one global CWinApp (derived by the program) whose
// InitInstance runs on the UI thread from AfxWinMain. A program without a
// message loop of its own returns FALSE from InitInstance after its modal
// dialog; AfxWinMain then calls ExitInstance and returns its result.
#pragma once

#include "platform/api.h"

#include "afxstr.h"
#include "mfc/thread.h"
#include "win/types.h"

#define AFX_RESTART_MANAGER_SUPPORT_RESTART 0x01
// The string of the program's string table that names it (message box
// captions); without it the program file's name is used.
#define AFX_IDS_APP_TITLE 0xE000

class PLATFORM_API CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  // An icon of the program's resources; NULL (and the last error) when it
  // cannot be loaded.
  HICON LoadIcon(UINT id) const;
  HICON LoadIcon(LPCTSTR name) const;
  // Kept for the framework's profile; nothing is written under it.
  void SetRegistryKey(LPCTSTR key);

  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;
  HINSTANCE m_hInstance = nullptr;
  DWORD m_dwRestartManagerSupportFlags = 0;

 private:
  CString appName_;
  CString registryKey_;
};

[[nodiscard]] PLATFORM_API CWinApp* AfxGetApp();
[[nodiscard]] PLATFORM_API CWnd* AfxGetMainWnd();
[[nodiscard]] PLATFORM_API HINSTANCE AfxGetInstanceHandle();
// A message box captioned with the application's name.
PLATFORM_API int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
PLATFORM_API int AfxMessageBox(UINT stringId, UINT type = MB_OK,
                               UINT helpId = static_cast<UINT>(-1));
// The framework has nothing to prepare for control containers.
PLATFORM_API void AfxEnableControlContainer();
// Runs the application object: InitInstance, then Run or, when it returns
// FALSE, ExitInstance. -1 when the program has no application object.
PLATFORM_API int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int show);
