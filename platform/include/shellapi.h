// The shell's file operation: deleting files and folders, to the recycle
// bin when the caller allows undo.
#pragma once

#include "platform/api.h"

#include <cstddef>

#include "win/types.h"

#define FO_DELETE 0x0003

typedef WORD FILEOP_FLAGS;
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040

typedef struct _SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;  // names, each ended by a zero, the list by a second zero
  LPCWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  LPVOID hNameMappings;
  LPCWSTR lpszProgressTitle;
} SHFILEOPSTRUCTW, *LPSHFILEOPSTRUCTW;
static_assert(offsetof(SHFILEOPSTRUCTW, wFunc) == 8 && offsetof(SHFILEOPSTRUCTW, pFrom) == 16);
static_assert(offsetof(SHFILEOPSTRUCTW, fFlags) == 32 &&
              offsetof(SHFILEOPSTRUCTW, fAnyOperationsAborted) == 36);
static_assert(sizeof(SHFILEOPSTRUCTW) == 56);

// 0 on success, else an error code (ERROR_FILE_NOT_FOUND for a name that
// does not exist, ERROR_CANCELLED when the person said no, ERROR_INVALID_
// PARAMETER for an operation other than FO_DELETE or an empty list). Each
// name is deleted whole (a folder with its content); with FOF_ALLOWUNDO it
// goes to the machine's recycle bin instead. Without FOF_NOCONFIRMATION the
// person is asked first.
PLATFORM_API int SHFileOperationW(LPSHFILEOPSTRUCTW operation);
#define SHFileOperation SHFileOperationW
