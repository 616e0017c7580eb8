// Processes on the machine: CreateProcessW with Windows' command-line and
// program-search rules, anonymous pipes, handle inheritance, exit codes,
// standard handles, the process's command line and environment.
//
// A started program is one the machine can run (its own tools, found as
// files on the machine's drives); the process handle is signaled when it
// ends. What a child inherits (its standard handles, and with inheritance on
// every inheritable handle of the parent) stays open until the child ends.
#pragma once

#include "platform/api.h"

#include "win/file.h"
#include "win/types.h"
#include "winerror.h"

#define CREATE_NO_WINDOW 0x08000000
#define CREATE_NEW_CONSOLE 0x00000010
#define DETACHED_PROCESS 0x00000008
#define CREATE_UNICODE_ENVIRONMENT 0x00000400

#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESTDHANDLES 0x00000100

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

#define HANDLE_FLAG_INHERIT 0x00000001

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Finds the program as Windows does: an application name is taken as it
// stands (no search, no ".exe" added); otherwise the command line's first
// token (quoted, or each blank-separated prefix in turn when unquoted) gets
// ".exe" when it has no extension and, without a folder, is looked for in
// the program's folder, the current folder, the system and Windows folders
// and PATH. A program the machine lacks fails with ERROR_FILE_NOT_FOUND
// (ERROR_PATH_NOT_FOUND for a missing folder); a file it cannot run with
// ERROR_BAD_EXE_FORMAT. The environment block, when given, is
// "NAME=value\0...\0\0" in wide characters (CREATE_UNICODE_ENVIRONMENT).
PLATFORM_API BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                                 LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                                 DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                                 LPSTARTUPINFOW startupInfo,
                                 LPPROCESS_INFORMATION processInformation);
PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// The program was started without a window of its own and without standard
// handles: cb is the record's size, everything else 0.
PLATFORM_API void GetStartupInfoW(LPSTARTUPINFOW startupInfo);

// An anonymous pipe: ReadFile on the read end fails with ERROR_BROKEN_PIPE
// once every write end (the parent's and the children's) is closed; WriteFile
// on the write end fails with ERROR_NO_DATA once the read end is closed.
// The handles are inheritable when the attributes say so.
PLATFORM_API BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes,
                             DWORD size);
// Only HANDLE_FLAG_INHERIT is kept.
PLATFORM_API BOOL SetHandleInformation(HANDLE object, DWORD mask, DWORD flags);
PLATFORM_API BOOL GetHandleInformation(HANDLE object, LPDWORD flags);

// The program runs without a console: every standard handle is NULL unless
// set.
PLATFORM_API HANDLE GetStdHandle(DWORD which);
PLATFORM_API BOOL SetStdHandle(DWORD which, HANDLE handle);

// The program's command line: its Windows path in quotes, then its
// arguments, each quoted as the C runtime would read it back.
PLATFORM_API LPWSTR GetCommandLineW();
PLATFORM_API LPSTR GetCommandLineA();

// The process's environment: SystemRoot, windir, ComSpec, PATH, PATHEXT,
// TEMP and TMP from the machine, plus what the process sets. Names are
// case-insensitive.
PLATFORM_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);
PLATFORM_API BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);

#define CreateProcess CreateProcessW
#define GetStartupInfo GetStartupInfoW
#define GetCommandLine GetCommandLineW
#define GetEnvironmentVariable GetEnvironmentVariableW
#define SetEnvironmentVariable SetEnvironmentVariableW
typedef STARTUPINFOW STARTUPINFO;
typedef LPSTARTUPINFOW LPSTARTUPINFO;
