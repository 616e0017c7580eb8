// The device library's log sink: ATL trace, with the file and line of the
// QRX_LOG call.
#include "common/DeviceLog.h"

#include <atltrace.h>

#include <cstdarg>
#include <string>

#include "format_text.h"

void QrxLogWrite(const char* file, int line, const wchar_t* format, ...) {
  if (format == nullptr) return;
  // Formatted here by the formatter ATL trace uses, then traced unchanged; a
  // format the formatter refuses traces nothing, as ATL trace does.
  std::wstring text;
  va_list args;
  va_start(args, format);
  const int length = format_text_v(text, format, args);
  va_end(args);
  if (length < 0) return;
  ATL::CTraceFileAndLineInfo(file, line)(L"%s", text.c_str());
}
