// The application object and AfxWinMain (mfc/app.h), and the framework's
// do-nothing set-up calls the program makes (afxcontrolbars.h, commctrl.h).
#include <atomic>
#include <filesystem>

#include "afxcontrolbars.h"
#include "app_caption.h"
#include "resource_store.h"
#include "thread_state.h"
#include "win/base.h"
#include "win/file.h"

namespace {

// Holds the most recently constructed CWinApp. AfxGetApp and everything built on it read this
// pointer.
std::atomic<CWinApp*> g_app{nullptr};
std::atomic<const CRuntimeClass*> g_visualManager{nullptr};

// The program file's name without its extension.
CString ProgramName() {
  WCHAR path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring name(path, length);
  // Either separator ends the folder and the last dot starts the extension, so
  // "C:\tools\viewer.exe" gives "viewer". A name without a dot is kept whole.
  const auto slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const auto dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name.c_str();
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)
IMPLEMENT_DYNCREATE(CMFCVisualManager, CObject)
IMPLEMENT_DYNCREATE(CMFCVisualManagerWindows, CMFCVisualManager)

CWinApp::CWinApp(LPCTSTR appName) {
  if (appName != nullptr) appName_ = appName;
  // A null or empty name leaves m_pszAppName null, so AfxWinMain and AppCaption fall back.
  // Otherwise it points into appName_, which lives as long as the object.
  m_pszAppName = appName_.IsEmpty() ? nullptr : appName_.GetString();
  g_app.store(this);
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Clears the global only when it still names this object, so destroying an older application
  // does not unset a newer one.
  g_app.compare_exchange_strong(self, nullptr);
  // The application's thread is the process's; it has no handle to close.
  m_hThread = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

// m_msgCur's wParam is, for a WM_QUIT message, the code given to PostQuitMessage.
int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(id)); }

HICON CWinApp::LoadIcon(LPCTSTR name) const { return ::LoadIconW(m_hInstance, name); }

void CWinApp::SetRegistryKey(LPCTSTR key) {
  // A null key is stored as an empty string, and m_pszRegistryKey then points into the stored
  // copy.
  registryKey_ = key != nullptr ? key : L"";
  m_pszRegistryKey = registryKey_.GetString();
}

CWinApp* AfxGetApp() { return g_app.load(); }

CWnd* AfxGetMainWnd() {
  // The current thread's main window comes first; the application's m_pMainWnd is used only when
  // there is no thread object.
  if (CWinThread* thread = AfxGetThread()) return thread->GetMainWnd();
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->m_pMainWnd : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->m_hInstance : nullptr;
}

CString platform::mfc::AppCaption() {
  CWinApp* app = AfxGetApp();
  if (app != nullptr && app->m_pszAppName != nullptr) return app->m_pszAppName;
  if (const auto title = platform::gui::FindString(AFX_IDS_APP_TITLE)) return title->c_str();
  return ProgramName();
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  const CString caption = platform::mfc::AppCaption();
  CWnd* owner = AfxGetMainWnd();
  return ::MessageBoxW(owner != nullptr ? owner->m_hWnd : nullptr, text, caption, type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
  const auto text = platform::gui::FindString(stringId);
  // An unknown string id shows an empty message rather than failing.
  return AfxMessageBox(text ? text->c_str() : L"", type, helpId);
}

void AfxEnableControlContainer() {}

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPTSTR, int) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  app->m_hInstance = instance;
  app->m_nThreadID = GetCurrentThreadId();
  if (app->m_pszAppName == nullptr) {
    // This is static so the pointer stored in m_pszAppName stays valid after the call returns.
    static CString name;
    const auto title = platform::gui::FindString(AFX_IDS_APP_TITLE);
    name = title ? CString(title->c_str()) : ProgramName();
    app->m_pszAppName = name.GetString();
  }
  // The application becomes the current thread object for the whole run, so AfxGetThread and
  // AfxGetMainWnd find it; it is cleared afterwards.
  platform::mfc::SetCurrentThreadObject(app);
  int result = 0;
  // A failed InitInstance destroys any main window it made and returns ExitInstance's code without
  // entering Run.
  if (!app->InitInstance()) {
    if (app->m_pMainWnd != nullptr) app->m_pMainWnd->DestroyWindow();
    result = app->ExitInstance();
  } else {
    result = app->Run();
  }
  platform::mfc::SetCurrentThreadObject(nullptr);
  return result;
}

void CMFCVisualManager::SetDefaultManager(const CRuntimeClass* managerClass) {
  g_visualManager.store(managerClass);
}

const CRuntimeClass* CMFCVisualManager::DefaultManager() { return g_visualManager.load(); }

void ControlBarCleanUp() {}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  // Accepts only a structure whose dwSize matches; nothing else is checked or registered.
  return controls != nullptr && controls->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

// Fixed sizes: 32 for large icons, 16 for small ones, and 0 for every other metric.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}
