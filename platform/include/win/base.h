// Last error and handles: the part of kernel32 every other part stands on.
#pragma once

#include "platform/api.h"

#include "win/types.h"
#include "winerror.h"

PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD error);
PLATFORM_API BOOL CloseHandle(HANDLE handle);
PLATFORM_API HANDLE GetCurrentProcess();
PLATFORM_API HANDLE GetCurrentThread();
PLATFORM_API DWORD GetCurrentProcessId();
PLATFORM_API DWORD GetCurrentThreadId();
