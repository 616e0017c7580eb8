// The process-wide log file behind DebugPrint.
#include "Logger.h"

#include <afxfile.h>

#include <atltrace.h>
#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "Utf16Le.h"

namespace {

constexpr size_t kLineChars = 4096;  // 8192 bytes of UTF-16 text on Windows

// One per process behind State(); a null or an invalid handle both mean no file, and the shared
// line buffer is why each Write holds the lock.
struct LoggerState {
  HANDLE file = nullptr;
  BOOL fileOutput = FALSE;
  BOOL debuggerEcho = FALSE;
  DWORD mask = Logger::kInitialMask;
  wchar_t line[kLineChars] = {};
};

LoggerState& State() {
  static LoggerState state;
  return state;
}

// Created at its first use and kept to the end of the program.
CRITICAL_SECTION& LoggerLock() {
  // The lambda runs once, however many threads make the first call.
  static CRITICAL_SECTION* lock = [] {
    static CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    return &section;
  }();
  return *lock;
}

// Holds the lock for its scope, leaving it on every return path.
class LoggerLockScope {
 public:
  LoggerLockScope() { EnterCriticalSection(&LoggerLock()); }
  ~LoggerLockScope() { LeaveCriticalSection(&LoggerLock()); }
  LoggerLockScope(const LoggerLockScope&) = delete;
  LoggerLockScope& operator=(const LoggerLockScope&) = delete;
};

bool HasFile(const LoggerState& state) {
  return state.file != nullptr && state.file != INVALID_HANDLE_VALUE;
}

}  // namespace

void Logger::Write(const wchar_t* format, ...) const {
  LoggerState& state = State();
  // The category test is made before locking: category 1 passes under mask 255, and mask 0
  // silences every category.
  if ((category_ & state.mask) == 0) return;

  LoggerLockScope lock;
  std::memset(state.line, 0, sizeof(state.line));
  va_list args;
  va_start(args, format);
  (void)_vsnwprintf_s(state.line, kLineChars, _TRUNCATE, format, args);
  va_end(args);

  // A line feed at the end is widened: abc\n of length 4 becomes abc\r\n of length 5.
  size_t length = wcsnlen(state.line, kLineChars);
  if (length > 0 && state.line[length - 1] == L'\n') {
    // Room for the extra character: a text cut at 4095 characters keeps its
    // line feed only when it was shorter, so a full line loses its last one.
    if (length + 1 < kLineChars) {
      state.line[length - 1] = L'\r';
      state.line[length] = L'\n';
      state.line[length + 1] = L'\0';
      ++length;
    }
  }
  // ATLTRACE produces output only in debug builds.
  if (state.debuggerEcho) ATLTRACE(L"%s\n", state.line);
  if (state.fileOutput && HasFile(state)) {
    const std::vector<BYTE> bytes = WideToUtf16Le(std::wstring_view(state.line, length));
    DWORD written = 0;
    (void)WriteFile(state.file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }
}

void Logger::Open(CString path) {
  CFileStatus status;
  if (CFile::GetStatus(path.GetString(), status) &&
      (status.m_attribute & FILE_ATTRIBUTE_READONLY) != 0) {
    status.m_attribute &= static_cast<BYTE>(~FILE_ATTRIBUTE_READONLY);
    try {
      CFile::SetStatus(path.GetString(), status);
    } catch (CFileException* error) {
      error->Delete();  // the create below fails and the log stays off
    }
  }
  Init(FALSE, TRUE, path.GetString());
  SetCategoryMask(kInitialMask);
}

// The lock is created here, during setup, rather than at a first Write.
void Logger::Init(BOOL debuggerEcho, BOOL fileOutput, const wchar_t* path) {
  (void)LoggerLock();
  LoggerState& state = State();
  state.debuggerEcho = debuggerEcho;
  state.fileOutput = fileOutput;
  // Without file output or a path, an already open file stays open: with fileOutput TRUE Write
  // keeps using it, with FALSE it skips it.
  if (fileOutput && path != nullptr && path[0] != L'\0') CreateLogFile(path);
}

void Logger::CreateLogFile(const wchar_t* path) {
  LoggerLockScope lock;
  LoggerState& state = State();
  if (HasFile(state)) {
    CloseHandle(state.file);
    state.file = nullptr;
  }
  // CREATE_ALWAYS empties an existing file, and write-through sends each write to the disk before
  // WriteFile returns; if the create fails the old file is already closed and none is open.
  HANDLE file =
      CreateFileW(path, GENERIC_WRITE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  CREATE_ALWAYS, FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  state.file = file;
  static constexpr BYTE kByteOrderMark[2] = {0xFF, 0xFE};
  DWORD written = 0;
  (void)WriteFile(file, kByteOrderMark, sizeof(kByteOrderMark), &written, nullptr);
  (void)FlushFileBuffers(file);
}

// Output stays requested; later Writes find no file and give only the debugger echo.
void Logger::Close() {
  LoggerLockScope lock;
  LoggerState& state = State();
  if (!HasFile(state)) return;
  (void)FlushFileBuffers(state.file);
  CloseHandle(state.file);
  state.file = nullptr;
}

// Not locked: a plain store that Write reads before taking the lock.
void Logger::SetCategoryMask(int mask) { State().mask = static_cast<DWORD>(mask); }
