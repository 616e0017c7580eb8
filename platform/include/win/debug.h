// Debugger output: goes to the platform's debug sink (platform/debug_sink.h).
#pragma once

#include "platform/api.h"

#include "win/types.h"

PLATFORM_API void OutputDebugStringW(LPCWSTR text);
// Converts through the machine's ANSI code page and forwards to the W form.
PLATFORM_API void OutputDebugStringA(LPCSTR text);

#define OutputDebugString OutputDebugStringW
