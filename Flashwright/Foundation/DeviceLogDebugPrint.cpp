// The program's sink for the log of the device library's shared sources
// (QRX_LOG in the program's revision): every line goes to DebugPrint, without
// the file and line of the call.
#include "common/DeviceLog.h"

#include <cstdarg>

#include "DebugPrint.h"

void QrxLogWrite(const char* /*file*/, int /*line*/, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  DebugPrintV(format, args);
  va_end(args);
}
