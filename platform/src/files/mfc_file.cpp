// MFC's CFile over the Win32 file functions, and its exception.
#include <algorithm>
#include <cwchar>

#include "afxfile.h"

namespace {

int CauseOf(DWORD osError) {
  // Codes not listed fall to genericException.
  switch (osError) {
    case ERROR_FILE_NOT_FOUND: return CFileException::fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return CFileException::badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return CFileException::tooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return CFileException::accessDenied;
    case ERROR_INVALID_HANDLE: return CFileException::invalidFile;
    case ERROR_SHARING_VIOLATION: return CFileException::sharingViolation;
    case ERROR_LOCK_VIOLATION: return CFileException::lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return CFileException::diskFull;
    case ERROR_HANDLE_EOF: return CFileException::endOfFile;
    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK: return CFileException::badSeek;
    default: return CFileException::genericException;
  }
}

DWORD AccessOf(UINT flags) {
  // Any value other than modeWrite or modeReadWrite in the low two bits opens for reading.
  switch (flags & 3) {
    case CFile::modeWrite: return GENERIC_WRITE;
    case CFile::modeReadWrite: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
  }
}

DWORD ShareOf(UINT flags) {
  // Share values not listed share nothing, the same as shareExclusive.
  switch (flags & 0x70) {
    case CFile::shareExclusive: return 0;
    case CFile::shareDenyWrite: return FILE_SHARE_READ;
    case CFile::shareDenyRead: return FILE_SHARE_WRITE;
    case CFile::shareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default: return 0;  // compatibility mode shares nothing
  }
}

DWORD DispositionOf(UINT flags) {
  // Without modeCreate the file must exist. modeCreate alone gives CREATE_ALWAYS and empties the
  // file; adding modeNoTruncate gives OPEN_ALWAYS and keeps its contents.
  if ((flags & CFile::modeCreate) == 0) return OPEN_EXISTING;
  return (flags & CFile::modeNoTruncate) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;
}

CTime TimeOf(const FILETIME& time) {
  // An all-zero FILETIME becomes a default CTime instead of being converted.
  return time.dwLowDateTime == 0 && time.dwHighDateTime == 0 ? CTime() : CTime(time);
}

}  // namespace

CException::~CException() = default;

void CException::Delete() { delete this; }

BOOL CException::GetErrorMessage(LPWSTR error, UINT maxChars, PUINT helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  // The base exception has no text: it empties the buffer and returns FALSE.
  if (error != nullptr && maxChars > 0) error[0] = L'\0';
  return FALSE;
}

CFileException::CFileException(int cause, LONG osError, LPCWSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

BOOL CFileException::GetErrorMessage(LPWSTR error, UINT maxChars, PUINT helpContext) const {
  if (helpContext != nullptr) *helpContext = 0;
  if (error == nullptr || maxChars == 0) return FALSE;
  wchar_t system[512] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(m_lOsError), 0, system, 512, nullptr);
  // A code the system can't describe gets a fixed fallback message.
  CString text = length > 0 ? CString(system) : CString(L"An unknown error occurred.");
  // Drops trailing whitespace, such as the line break a system message ends with.
  text.TrimRight();
  if (!m_strFileName.IsEmpty()) text = m_strFileName + L": " + text;
  // Example: a 40-character text with maxChars 16 copies 15 characters, then the terminator.
  const UINT chars = std::min<UINT>(static_cast<UINT>(text.GetLength()), maxChars - 1);
  std::wmemcpy(error, text.GetString(), chars);
  error[chars] = L'\0';
  return TRUE;
}

// hFileNull equals the value CreateFileW returns on failure, so an unopened or closed CFile holds
// the same value.
const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

CFile::CFile() : m_hFile(hFileNull) {}

CFile::CFile(LPCWSTR fileName, UINT openFlags) : m_hFile(hFileNull) {
  CFileException error;
  // The exception is allocated with new, so whoever catches it owns it and releases it with
  // Delete.
  if (!Open(fileName, openFlags, &error)) throw new CFileException(error);
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error) {
  // Any previous handle is closed first, ignoring close errors.
  Abort();
  const HANDLE file = CreateFileW(fileName, AccessOf(openFlags), ShareOf(openFlags), nullptr,
                                  DispositionOf(openFlags), FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD osError = GetLastError();
    if (error != nullptr)
      *error = CFileException(CauseOf(osError), static_cast<LONG>(osError), fileName);
    return FALSE;
  }
  m_hFile = file;
  // The path is kept so that exceptions from later calls can name the file.
  path_ = fileName;
  return TRUE;
}

void CFile::Throw(DWORD osError) const {
  throw new CFileException(CauseOf(osError), static_cast<LONG>(osError), path_.GetString());
}

UINT CFile::Read(void* buffer, UINT count) {
  DWORD done = 0;
  // A short read at end of file is a success and returns the smaller count.
  if (!ReadFile(m_hFile, buffer, count, &done, nullptr)) Throw(GetLastError());
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  DWORD done = 0;
  if (!WriteFile(m_hFile, buffer, count, &done, nullptr)) Throw(GetLastError());
  // A successful write that moved fewer bytes than asked is reported as disk full.
  if (done < count) Throw(ERROR_DISK_FULL);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER position{};
  // from is passed unchanged as the move method.
  if (!SetFilePointerEx(m_hFile, distance, &position, from)) Throw(GetLastError());
  return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(m_hFile, &size)) Throw(GetLastError());
  return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::Flush() {
  if (m_hFile != hFileNull && !FlushFileBuffers(m_hFile)) Throw(GetLastError());
}

void CFile::Close() {
  if (m_hFile == hFileNull) return;
  const HANDLE file = m_hFile;
  // State is cleared before CloseHandle, so a failing close still leaves the object closed and the
  // destructor won't close it again.
  m_hFile = hFileNull;
  path_.Empty();
  if (!CloseHandle(file)) Throw(GetLastError());
}

void CFile::Abort() {
  // Close errors are ignored here; the destructor relies on this to close without throwing.
  if (m_hFile != hFileNull) (void)CloseHandle(m_hFile);
  m_hFile = hFileNull;
  path_.Empty();
}

BOOL CFile::GetStatus(LPCWSTR fileName, CFileStatus& status) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(fileName, GetFileExInfoStandard, &data)) return FALSE;
  status.m_ctime = TimeOf(data.ftCreationTime);
  status.m_atime = TimeOf(data.ftLastAccessTime);
  status.m_mtime = TimeOf(data.ftLastWriteTime);
  status.m_size = (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  // Only the low eight attribute bits fit in m_attribute.
  status.m_attribute = static_cast<BYTE>(data.dwFileAttributes);
  status.m_szFullName[0] = L'\0';
  const DWORD length = GetFullPathNameW(fileName, MAX_PATH, status.m_szFullName, nullptr);
  // A failed or overlong full path leaves m_szFullName empty while the call still returns TRUE.
  if (length == 0 || length >= MAX_PATH) status.m_szFullName[0] = L'\0';
  return TRUE;
}

void CFile::SetStatus(LPCWSTR fileName, const CFileStatus& status) {
  // Only the attributes are applied; the times and size in status are not used.
  if (!SetFileAttributesW(fileName, status.m_attribute)) {
    const DWORD osError = GetLastError();
    throw new CFileException(CauseOf(osError), static_cast<LONG>(osError), fileName);
  }
}
