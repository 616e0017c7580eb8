// The program's debug print and its debug-log switch.
//
// DebugPrint formats a Windows-style wide format under the debug-print lock,
// sends the text unchanged to the debugger output through ATL trace and, while
// the debug log is on, appends it unchanged to the log file (Logger.h).
// Pass CString arguments as GetString() (or an LPCTSTR cast), never the object.
#pragma once

#include <afxstr.h>

#include <cstdarg>

#include <windef.h>

// The debug-print lock: the application creates it at start-up, before the
// first print, and deletes it at exit; no print may come after the delete.
void CreateDebugPrintLock();
void DeleteDebugPrintLock();

void DebugPrint(const wchar_t* format, ...);
// DebugPrint with the arguments as a va_list.
void DebugPrintV(const wchar_t* format, va_list args);

// Turns the debug log on and opens a new log file named after the local time
// in the folder of `path` ("" folder = the current directory).
void StartDebugLog(CString path);
// While the debug log is on: a new mass-production log in the program's folder.
void StartMpDebugLog();
// While the debug log is on: closes the log file (the switch stays on).
void StopDebugLog();

// A new zeroed 8192-byte buffer holding a copy of `text`, released with free();
// NULL when the text is empty, the allocation fails or the text needs more than
// 4094 characters.
[[nodiscard]] wchar_t* AllocateStrBuffer(CString text);
