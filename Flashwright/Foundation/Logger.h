// The program's log file: one process-wide file in UTF-16LE with a byte-order
// mark, guarded by a lock of its own. A Logger object is one line: it carries
// a category that must share a bit with the process-wide mask to be written.
#pragma once

#include <afxstr.h>

#include <windef.h>

class Logger {
 public:
  static constexpr DWORD kGeneralCategory = 0x1;
  static constexpr int kInitialMask = 255;

  explicit Logger(DWORD category = kGeneralCategory) : category_(category) {}

  // Formats (cut at 4095 characters), turns a final "\n" into "\r\n", echoes
  // to the debugger when echo is on and writes to the open file.
  void Write(const wchar_t* format, ...) const;

  // Clears a read-only attribute of an existing file of that name, then
  // Init(echo off, file output on, path) and the mask 255.
  static void Open(CString path);
  static void Init(BOOL debuggerEcho, BOOL fileOutput, const wchar_t* path);
  // Replaces the open file by a new, empty one that starts with FF FE.
  static void CreateLogFile(const wchar_t* path);
  static void Close();
  static void SetCategoryMask(int mask);

 private:
  DWORD category_;
};
