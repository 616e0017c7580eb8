// FormatMessage: the system's text for a Windows error code. Only system
// messages (FORMAT_MESSAGE_FROM_SYSTEM) into a caller's buffer are offered;
// the texts carry the trailing "\r\n" that Windows' message table has.
#pragma once

#include "platform/api.h"

#include <cstdarg>

#include "win/types.h"
#include "winerror.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

// Returns the number of characters written without the terminator, or 0 with
// the last error set (ERROR_MR_MID_NOT_FOUND for an unknown code,
// ERROR_INSUFFICIENT_BUFFER when the text and its terminator do not fit,
// ERROR_INVALID_PARAMETER for a source other than the system).
PLATFORM_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                                  LPWSTR buffer, DWORD size, va_list* arguments);
// Converts through the machine's ANSI code page; `size` counts bytes.
PLATFORM_API DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                                  LPSTR buffer, DWORD size, va_list* arguments);

#define FormatMessage FormatMessageW
