// Debugger output: goes to the platform's debug sink (platform/debug_sink.h).
#pragma once

#include "win/types.h"

void OutputDebugStringW(LPCWSTR text);
// Converts through the machine's ANSI code page and forwards to the W form.
void OutputDebugStringA(LPCSTR text);

#define OutputDebugString OutputDebugStringW
