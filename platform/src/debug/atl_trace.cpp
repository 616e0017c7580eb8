/*
 * Turns ATL trace calls into debug sink records. Each call operator of CTraceFileAndLineInfo
 * captures its variable arguments and passes them to a helper, which formats them and emits the
 * text tagged with the stored file_ and line_. Wide formats are emitted as formatted, while narrow
 * ones are formatted as bytes and then widened through the ANSI code page. The category and level
 * overloads ignore both values, so no trace is filtered by category or level.
 */
#include <cstdarg>
#include <string>

#include "atltrace.h"
#include "platform/debug_sink.h"
#include "platform/format.h"
#include "platform/text.h"

namespace ATL {
namespace {

void TraceWide(const char* file, int line, const wchar_t* format, va_list args) {
  // A null format, or FormatV returning less than zero, drops the trace without emitting anything.
  if (format == nullptr) return;
  std::wstring text;
  if (platform::FormatV(text, format, args) < 0) return;
  platform::debug::Emit(text, file, line);
}

// A narrow trace reaches the sink as wide text through the ANSI code page.
void TraceNarrow(const char* file, int line, const char* format, va_list args) {
  if (format == nullptr) return;
  std::string text;
  if (platform::FormatV(text, format, args) < 0) return;
  platform::debug::Emit(platform::AnsiToWide(text), file, line);
}

}  // namespace

void CTraceFileAndLineInfo::operator()(const wchar_t* format, ...) const {
  va_list args;
  va_start(args, format);
  TraceWide(file_, line_, format, args);
  va_end(args);
}

void CTraceFileAndLineInfo::operator()(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  TraceNarrow(file_, line_, format, args);
  va_end(args);
}

void CTraceFileAndLineInfo::operator()(const CTraceCategory&, UINT, const wchar_t* format,
                                       ...) const {
  va_list args;
  va_start(args, format);
  TraceWide(file_, line_, format, args);
  va_end(args);
}

void CTraceFileAndLineInfo::operator()(const CTraceCategory&, UINT, const char* format, ...) const {
  va_list args;
  va_start(args, format);
  TraceNarrow(file_, line_, format, args);
  va_end(args);
}

}  // namespace ATL
