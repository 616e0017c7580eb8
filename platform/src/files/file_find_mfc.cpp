/*
 * Wraps FindFirstFileW and FindNextFileW with one entry of look-ahead. FindFile reads the first
 * match into next_, and each FindNextFile moves it to found_ and fetches the following one, so its
 * result tells whether another call will yield a match. The accessors read found_ and return empty
 * or zero until FindNextFile has run once.
 */
#include "afxfile.h"

#include <cstring>

CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
  if (search_ != INVALID_HANDLE_VALUE) {
    ::FindClose(search_);
    search_ = INVALID_HANDLE_VALUE;
  }
  // Close resets both flags and the root, so the accessors return empty afterwards.
  hasNext_ = false;
  hasFound_ = false;
  root_.Empty();
}

BOOL CFileFind::FindFile(LPCTSTR name, DWORD) {
  Close();
  // A null name searches "*.*".
  const wchar_t* pattern = name != nullptr ? name : L"*.*";
  search_ = ::FindFirstFileW(pattern, &next_);
  if (search_ == INVALID_HANDLE_VALUE) return FALSE;
  hasNext_ = true;

  // The root is the pattern's folder in full form: "C:\dir\".
  wchar_t full[MAX_PATH] = {};
  LPWSTR filePart = nullptr;
  const DWORD length = ::GetFullPathNameW(pattern, MAX_PATH, full, &filePart);
  // A full path that does not fit MAX_PATH leaves root_ empty, and the search still succeeds.
  if (length > 0 && length < MAX_PATH) {
    // Cutting at the file part leaves the folder with its trailing separator.
    if (filePart != nullptr) *filePart = L'\0';
    root_ = full;
  }
  return TRUE;
}

BOOL CFileFind::FindNextFile() {
  if (!hasNext_) return FALSE;
  found_ = next_;
  hasFound_ = true;
  hasNext_ = ::FindNextFileW(search_, &next_) != FALSE;
  return hasNext_ ? TRUE : FALSE;
}

CString CFileFind::GetFileName() const { return hasFound_ ? CString(found_.cFileName) : CString(); }

CString CFileFind::GetFilePath() const {
  if (!hasFound_) return CString();
  CString path = root_;
  if (!path.IsEmpty() && path[path.GetLength() - 1] != L'\\' &&
      path[path.GetLength() - 1] != L'/') {
    path += L'\\';
  }
  path += found_.cFileName;
  return path;
}

CString CFileFind::GetFileTitle() const {
  CString title = GetFileName();
  const int dot = title.ReverseFind(L'.');
  // dot > 0 keeps a name that starts with a dot whole: ".profile" stays as it is, while "a.txt"
  // gives "a".
  return dot > 0 ? title.Left(dot) : title;
}

CString CFileFind::GetRoot() const { return root_; }

ULONGLONG CFileFind::GetLength() const {
  return hasFound_ ? (static_cast<ULONGLONG>(found_.nFileSizeHigh) << 32) | found_.nFileSizeLow : 0;
}

BOOL CFileFind::MatchesMask(DWORD mask) const {
  return hasFound_ && (found_.dwFileAttributes & mask) != 0 ? TRUE : FALSE;
}

BOOL CFileFind::IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }

BOOL CFileFind::IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }

BOOL CFileFind::IsDots() const {
  if (!IsDirectory()) return FALSE;
  return std::wcscmp(found_.cFileName, L".") == 0 || std::wcscmp(found_.cFileName, L"..") == 0
             ? TRUE
             : FALSE;
}
