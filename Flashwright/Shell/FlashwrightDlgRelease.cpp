// CFlashwrightDlg: the copy of the program's folder that may lie under the
// Windows system folder is removed at every start, unless the program runs
// from it.
#include <shellapi.h>

#include "DebugPrint.h"
#include "FlashwrightDlg.h"
#include "General.h"

namespace {

constexpr int kFolderBufferChars = 500;

CString ReleaseFolder() {
  BOOL wow64 = FALSE;
  CGeneral::IsWow64(&wow64);
  return wow64 ? CString(L"C:\\Windows\\SysWOW64\\Flashwright\\")
               : CString(L"C:\\Windows\\System32\\Flashwright\\");
}

}  // namespace

int CFlashwrightDlg::ManageReleaseFolder() {
  const wchar_t* where = L"CFlashwrightDlg::ManageReleaseFolder";
  const CString folder = ReleaseFolder();
  // Windows paths ignore case: "c:\windows\system32\flashwright\" is the
  // same folder. The program must not delete the folder it runs from, nor
  // one that holds it (a run from a sub-folder of the release folder).
  if (m_strToolDir.Left(folder.GetLength()).CompareNoCase(folder) == 0) {
    DebugPrint(L"%s -> In this folder : %s\n", where, m_strToolDir.GetString());
    return 1;
  }
  DebugPrint(L"%s -> del this folder : %s\n", where, folder.GetString());
  // The shell's list of names ends with two terminators.
  wchar_t from[kFolderBufferChars] = {};
  wcsncpy_s(from, kFolderBufferChars - 1, folder.GetString(), _TRUNCATE);
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = nullptr;
  operation.wFunc = FO_DELETE;
  operation.pFrom = from;
  operation.pTo = nullptr;
  operation.fFlags = FOF_NOCONFIRMATION | FOF_ALLOWUNDO;
  if (SHFileOperationW(&operation) == 0) {
    DebugPrint(L"%s -> Delete log succeed\n", where);
    return 1;
  }
  DebugPrint(L"%s -> Delete log fail,GetLastError: %d\n", where, static_cast<int>(GetLastError()));
  return 0;
}
