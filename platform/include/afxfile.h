// MFC's file search. As in MFC, FindFile starts the search and each
// FindNextFile steps onto the next entry, returning FALSE when the entry it
// stepped onto is the last one:
//   BOOL more = finder.FindFile(L"C:\\dir\\*.ini");
//   while (more) { more = finder.FindNextFile(); use(finder.GetFilePath()); }
// Before the first FindNextFile the getters give empty values.
#pragma once

#include "platform/api.h"

#include "afxstr.h"
#include "windows.h"

class PLATFORM_API CFileFind {
 public:
  CFileFind() = default;
  CFileFind(const CFileFind&) = delete;
  CFileFind& operator=(const CFileFind&) = delete;
  virtual ~CFileFind();

  // `name` may hold wildcards; NULL searches "*.*" in the current directory.
  virtual BOOL FindFile(LPCTSTR name = nullptr, DWORD unused = 0);
  virtual BOOL FindNextFile();
  void Close();

  [[nodiscard]] virtual CString GetFileName() const;
  [[nodiscard]] virtual CString GetFilePath() const;
  // The name without its extension.
  [[nodiscard]] virtual CString GetFileTitle() const;
  // The searched folder, with a final backslash.
  [[nodiscard]] virtual CString GetRoot() const;
  [[nodiscard]] ULONGLONG GetLength() const;
  [[nodiscard]] BOOL IsDirectory() const;
  [[nodiscard]] BOOL IsDots() const;
  [[nodiscard]] BOOL IsReadOnly() const;
  [[nodiscard]] BOOL MatchesMask(DWORD mask) const;

 private:
  HANDLE search_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW next_{};   // fetched ahead
  WIN32_FIND_DATAW found_{};  // the current entry
  bool hasNext_ = false;
  bool hasFound_ = false;
  CString root_;
};
