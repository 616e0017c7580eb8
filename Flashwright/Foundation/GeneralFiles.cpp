// CGeneral: the program's folder, file search, folder tests and whole-file
// reads and writes.
#include <afxfile.h>

#include "General.h"

namespace {

// The buffer gets one zeroed character more than GetModuleFileNameW is offered, so a cut path
// still ends in NUL.
constexpr DWORD kModulePathChars = 500;

CString WithBackslashes(CString path) {
  path.Replace(L'/', L'\\');
  return path;
}

// A null module handle names the running executable's own file.
CString ModulePath() {
  wchar_t path[kModulePathChars + 1] = {};
  (void)GetModuleFileNameW(nullptr, path, kModulePathChars);
  return CString(path);
}

// Opens `path` for reading, shared with readers and writers.
HANDLE OpenShared(const CString& path) {
  return CreateFileW(path.GetString(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens `path` to write it anew; runs `write` on it. A file exception makes
// the result FALSE; the file is closed in every case.
template <class Write>
BOOL WriteNewFile(const CString& path, Write&& write) {
  CFile file;
  // modeCreate cuts an existing file to zero length first.
  if (!file.Open(path.GetString(), CFile::modeCreate | CFile::modeWrite)) return FALSE;
  BOOL result = TRUE;
  try {
    write(file);
  } catch (CFileException* error) {
    wchar_t message[256] = {};
    (void)error->GetErrorMessage(message, 256);
    error->Delete();
    result = FALSE;
  }
  // Abort closes without throwing, so a failed write raises nothing more here.
  file.Abort();
  return result;
}

}  // namespace

void CGeneral::GetExeDir(CString& dir) {
  dir = ModulePath();
  // The trailing backslash is kept: C:\Tools\app.exe gives C:\Tools\.
  const int slash = dir.ReverseFind(L'\\');
  if (slash >= 0) dir = dir.Left(slash + 1);
}

void CGeneral::GetExeDirA(std::string& dir) {
  CString wide;
  GetExeDir(wide);
  dir = CStringToString(wide);
}

// Only the first match counts, so a directory listed first gives FALSE even when files match
// later; on success the pattern becomes that file's full path.
BOOL CGeneral::SearchFile(CString& pattern) {
  pattern.Replace(L'/', L'\\');
  CFileFind finder;
  if (!finder.FindFile(pattern.GetString())) return FALSE;
  (void)finder.FindNextFile();
  // Only the first entry counts.
  if (finder.IsDots() || finder.IsDirectory()) return FALSE;
  pattern = finder.GetFilePath();
  return TRUE;
}

BOOL CGeneral::IsDirExist(CString path) {
  path = WithBackslashes(path);
  path.TrimRight(L'\\');
  CFileFind finder;
  if (!finder.FindFile(path.GetString())) return FALSE;
  (void)finder.FindNextFile();
  return finder.IsDirectory();
}

BOOL CGeneral::ReadFileToBuffer(CString path, void* buffer, UINT size) {
  if (path.IsEmpty() || buffer == nullptr || size == 0) return FALSE;
  const HANDLE file = OpenShared(path);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  LARGE_INTEGER length{};
  // A 100-byte file gives TRUE for size 64, reading just those bytes, and FALSE for size 128
  // before any read.
  BOOL result = GetFileSizeEx(file, &length) && static_cast<ULONGLONG>(length.QuadPart) >= size;
  DWORD read = 0;
  result = result && ReadFile(file, buffer, size, &read, nullptr) && read == size;
  CloseHandle(file);
  return result ? TRUE : FALSE;
}

DWORD CGeneral::GetFileLength(CString path) {
  if (path.IsEmpty()) return 0;
  const HANDLE file = OpenShared(path);
  if (file == INVALID_HANDLE_VALUE) return 0;
  // Only the low 32 bits of the size come back; 0 stands alike for a missing file, an empty one
  // and a failure.
  const DWORD length = GetFileSize(file, nullptr);
  CloseHandle(file);
  return length == INVALID_FILE_SIZE ? 0 : length;
}

BOOL CGeneral::GetFileModifiedTime(CString path, CTime* time) {
  *time = CTime(0);
  if (path.IsEmpty()) return FALSE;
  CFileStatus status;
  if (!CFile::GetStatus(path.GetString(), status)) return FALSE;
  *time = status.m_mtime;
  return TRUE;
}

BOOL CGeneral::MakeAbsolutePath(CString& path) {
  path.Replace(L'/', L'\\');
  // A colon anywhere or a double backslash counts as absolute; any other path, such as cfg\a.ini,
  // is put after the program's folder, not the current one.
  if (path.Find(L':') < 0 && path.Find(L"\\\\") < 0) {
    CString folder;
    GetExeDir(folder);
    path = folder + path;
  }
  return TRUE;
}

namespace {

BOOL HasExtension(const CString& path, const wchar_t* extension) {
  // a.bin matches .BIN, but a.bin.bak gives .BAK and does not.
  const int dot = path.ReverseFind(L'.');
  if (dot < 0) return FALSE;
  CString tail = path.Mid(dot);
  tail.MakeUpper();
  return tail == extension ? TRUE : FALSE;
}

}  // namespace

BOOL CGeneral::IsBinFile(CString path) { return HasExtension(path, L".BIN"); }
BOOL CGeneral::IsIniFile(CString path) { return HasExtension(path, L".INI"); }

BOOL CGeneral::WriteBufferToFile(CString path, const void* data, UINT length) {
  if (path.IsEmpty() || data == nullptr || length == 0) return FALSE;
  return WriteNewFile(path, [&](CFile& file) { file.Write(data, length); });
}

BOOL CGeneral::WriteHexDumpToFile(CString path, const BYTE* data, UINT length) {
  if (path.IsEmpty() || data == nullptr || length == 0) return FALSE;
  return WriteNewFile(path, [&](CFile& file) {
    std::string text;
    // Three characters per byte plus CR LF between 16-byte lines: 20 bytes give 60 + 2 = 62.
    text.reserve(static_cast<std::size_t>(length) * 3 + length / 16 * 2);
    for (UINT i = 0; i < length; ++i) {
      // Two upper-case digits and a blank per byte; no line break follows the last line.
      if (i > 0 && i % 16 == 0) text += "\r\n";
      text += ValueToHexChar(data[i] >> 4);
      text += ValueToHexChar(data[i] & 0x0F);
      text += ' ';
    }
    file.Write(text.data(), static_cast<UINT>(text.size()));
  });
}
