// The few path helpers of the shell's light API that the program uses. They
// work on the text alone, except PathFileExistsW.
#pragma once

#include "platform/api.h"

#include "win/types.h"

PLATFORM_API BOOL PathFileExistsW(LPCWSTR path);
// Cuts the last name and its backslash ("C:\dir\file" -> "C:\dir",
// "C:\file" -> "C:\"); FALSE when there was nothing to cut.
PLATFORM_API BOOL PathRemoveFileSpecW(LPWSTR path);
// Joins `more` onto `path` (a MAX_PATH buffer) with one backslash and
// resolves "." and ".."; FALSE (path unchanged) when it would not fit.
PLATFORM_API BOOL PathAppendW(LPWSTR path, LPCWSTR more);
// The name after the last backslash (or the text itself).
PLATFORM_API LPWSTR PathFindFileNameW(LPCWSTR path);

#define PathFileExists PathFileExistsW
#define PathRemoveFileSpec PathRemoveFileSpecW
#define PathAppend PathAppendW
#define PathFindFileName PathFindFileNameW
