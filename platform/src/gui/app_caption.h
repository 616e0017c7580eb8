// The caption of a framework message box asked for without one.
#pragma once

#include "afxstr.h"

namespace platform::mfc {

// The application's name (m_pszAppName), else the AFX_IDS_APP_TITLE string,
// else the program file's name: what AfxMessageBox and CWnd::MessageBox put
// in the caption when the caller gives none. Only the Win32 MessageBoxW says
// "Error" then.
CString AppCaption();

}  // namespace platform::mfc
