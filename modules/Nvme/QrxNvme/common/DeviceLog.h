// The log sink of the shared sources: the library traces through ATL trace
// (with file and line); the program's revision prints through DebugPrint.
// Formats are Windows-style wide formats; pass CString as GetString().
#pragma once

#include "common/BuildRevision.h"

#if QRX_PROGRAM_REVISION
#include "define.h"
#define QRX_LOG(...) DebugPrint(__VA_ARGS__)
#else
#include <atltrace.h>
#define QRX_LOG(...) ATLTRACE(__VA_ARGS__)
#endif
