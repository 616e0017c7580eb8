// The program's debug print, its debug-log switch and the log file naming.
#include "DebugPrint.h"

#include <atltrace.h>
#include <windows.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "General.h"
#include "Logger.h"

namespace {

constexpr size_t kPrintChars = 4096;   // 8192 bytes on Windows
constexpr size_t kPrintBudget = 4095;  // characters, terminator included

CRITICAL_SECTION g_debugPrintLock;
// Plain flag, read without a lock: set by StartDebugLog, never cleared.
bool g_debugLogOn = false;

// The folder of `path` with its trailing backslash, after removing backslashes
// at both ends; "" when no backslash is left.
CString FolderOf(CString path) {
  path.Trim(L'\\');
  const int lastSlash = path.ReverseFind(L'\\');
  return lastSlash < 0 ? CString() : path.Left(lastSlash + 1);
}

// "<folder><prefix>_YYYYMMDDhhmmss.debug" by the local time. A log opened in
// the same second as one before gets "_2", "_3", ... before the extension
// instead of emptying the earlier one.
CString TimedLogName(const CString& folder, const wchar_t* prefix) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString stem;
  stem.Format(L"%s%s_%04d%02d%02d%02d%02d%02d", folder.GetString(), prefix, now.wYear, now.wMonth,
              now.wDay, now.wHour, now.wMinute, now.wSecond);
  CString name = stem + L".debug";
  for (int copy = 2; GetFileAttributesW(name.GetString()) != INVALID_FILE_ATTRIBUTES; ++copy) {
    name.Format(L"%s_%d.debug", stem.GetString(), copy);
  }
  return name;
}

// A text past the budget is cut to it: it keeps the line end of the whole
// text (so the next print starts a line of its own) and says it was cut,
// with the length the whole text had.
void CutToBudget(wchar_t* text, const wchar_t* format, va_list args) {
  CString whole;
  whole.FormatV(format, args);
  if (whole.GetLength() < static_cast<int>(kPrintBudget)) return;  // a format error, not a cut
  const CString end = whole.Right(2) == L"\r\n" ? CString(L"\r\n")
                      : whole.Right(1) == L"\n" ? CString(L"\n")
                                                : CString();
  CString mark;
  mark.Format(L" [cut from %d characters]", whole.GetLength());
  const int kept = static_cast<int>(kPrintBudget) - 1 - mark.GetLength() - end.GetLength();
  const CString cut = whole.Left(kept) + mark + end;
  std::wmemcpy(text, cut.GetString(), static_cast<size_t>(cut.GetLength()));
  text[cut.GetLength()] = L'\0';
}

}  // namespace

void CreateDebugPrintLock() { InitializeCriticalSection(&g_debugPrintLock); }
void DeleteDebugPrintLock() { DeleteCriticalSection(&g_debugPrintLock); }

void DebugPrint(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  DebugPrintV(format, args);
  va_end(args);
}

void DebugPrintV(const wchar_t* format, va_list args) {
  wchar_t text[kPrintChars];
  std::memset(text, 0, sizeof(text));
  va_list again;
  va_copy(again, args);
  EnterCriticalSection(&g_debugPrintLock);
  if (vswprintf_s(text, kPrintBudget, format, args) < 0) CutToBudget(text, format, again);
  ATLTRACE(atlTraceGeneral, 0, L"%s", text);
  if (g_debugLogOn) Logger().Write(L"%s", text);
  LeaveCriticalSection(&g_debugPrintLock);
  va_end(again);
}

void StartDebugLog(CString path) {
  g_debugLogOn = true;
  Logger::Open(TimedLogName(FolderOf(path), L"Flashwright"));
}

void StartMpDebugLog() {
  if (!g_debugLogOn) return;
  CString programFolder;
  CGeneral::GetExeDir(programFolder);
  Logger::Open(TimedLogName(programFolder, L"Duxmass"));
}

void StopDebugLog() {
  if (g_debugLogOn) Logger::Close();
}

wchar_t* AllocateStrBuffer(CString text) {
  if (text.IsEmpty()) return nullptr;
  auto* buffer = static_cast<wchar_t*>(std::calloc(kPrintChars, sizeof(wchar_t)));
  if (buffer == nullptr) return nullptr;
  const int result = swprintf_s(buffer, kPrintBudget, L"%s", text.GetString());
  if (result < 0 || result > static_cast<int>(kPrintBudget) - 1) {
    ATLTRACE(atlTraceGeneral, 0, L"%s -> print string to buffer fail, ret: %d\n",
             L"AllocateStrBuffer", result);
    std::free(buffer);
    return nullptr;
  }
  return buffer;
}
