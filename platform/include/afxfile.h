// MFC's files: CFile with its exception and status, and the file search.
//
// CFile: Open reports failure through its result (and the optional
// CFileException); Read, Write, Seek, GetLength and Close report failure by
// throwing a CFileException* that the catcher deletes with Delete(), as MFC
// does. The object closes its file when it goes.
//
// CFileFind: as in MFC, FindFile starts the search and each
// FindNextFile steps onto the next entry, returning FALSE when the entry it
// stepped onto is the last one:
//   BOOL more = finder.FindFile(L"C:\\dir\\*.ini");
//   while (more) { more = finder.FindNextFile(); use(finder.GetFilePath()); }
// Before the first FindNextFile the getters give empty values.
#pragma once

#include "platform/api.h"

#include "afxstr.h"
#include "afxtime.h"
#include "windows.h"

class PLATFORM_API CException {
 public:
  virtual ~CException();
  // Deletes an exception thrown as a pointer.
  void Delete();
  // The exception's text (at most maxChars characters with the terminator).
  virtual BOOL GetErrorMessage(LPWSTR error, UINT maxChars, PUINT helpContext = nullptr) const;
};

class PLATFORM_API CFileException : public CException {
 public:
  enum {
    none = 0,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile
  };

  CFileException() = default;
  CFileException(int cause, LONG osError, LPCWSTR fileName = nullptr);
  BOOL GetErrorMessage(LPWSTR error, UINT maxChars, PUINT helpContext = nullptr) const override;

  int m_cause = none;
  LONG m_lOsError = 0;
  CString m_strFileName;
};

struct CFileStatus {
  CTime m_ctime;
  CTime m_mtime;
  CTime m_atime;
  ULONGLONG m_size = 0;
  BYTE m_attribute = 0;
  WCHAR m_szFullName[MAX_PATH] = {};
};

class PLATFORM_API CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  // The framework's names; clang sees Qt's global begin/end friends as shadowed by them.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wshadow"
#endif
  enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  // The handle of a CFile that holds no file.
  static const HANDLE hFileNull;

  CFile();
  CFile(LPCWSTR fileName, UINT openFlags);  // throws CFileException* on failure
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  virtual BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr);
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  [[nodiscard]] virtual ULONGLONG GetLength() const;
  virtual void Flush();
  virtual void Close();
  // Closes without throwing.
  virtual void Abort();
  [[nodiscard]] CString GetFilePath() const { return path_; }

  // The status of a file by name: times, size, attributes, full path.
  static BOOL GetStatus(LPCWSTR fileName, CFileStatus& status);
  // Sets a file's attributes (and times) from a status.
  static void SetStatus(LPCWSTR fileName, const CFileStatus& status);

  HANDLE m_hFile;

 private:
  [[noreturn]] void Throw(DWORD osError) const;
  CString path_;
};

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
