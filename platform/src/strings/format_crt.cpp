// The CRT's secure printf family over the platform formatter. One rule for all
// of them: never write past the given size, always terminate, -1 when the text
// is cut or the format is invalid, and nothing written without a buffer.
// Each variadic function forwards to its va_list form.
#include <algorithm>
#include <string>

#include "platform/format.h"
#include "win/strings.h"

namespace {

template <typename CharT>
int WriteBounded(CharT* buffer, size_t size, size_t count, const CharT* format, va_list args) {
  // Without a buffer, or with size 0, nothing is written and -1 is returned.
  if (buffer == nullptr || size == 0) return -1;
  std::basic_string<CharT> text;
  // FormatV returns -1 for an invalid format or for output over INT_MAX; a null format is refused
  // here before FormatV is called.
  const int length = format != nullptr ? platform::FormatV(text, format, args) : -1;
  if (length < 0) {
    buffer[0] = 0;
    return -1;
  }
  // The limit keeps one slot for the terminator and also honours count. Example: size 8, count 3,
  // text "hello": limit 3, so "hel" is written and -1 is returned because 3 != 5.
  const size_t limit = (count == _TRUNCATE) ? size - 1 : std::min(count, size - 1);
  const size_t copied = std::min(text.size(), limit);
  std::copy_n(text.data(), copied, buffer);
  buffer[copied] = 0;
  // A cut text always returns -1, even under _TRUNCATE, while the buffer keeps the truncated
  // prefix.
  return copied == text.size() ? length : -1;
}

template <typename CharT>
int MeasureFormatted(const CharT* format, va_list args) {
  if (format == nullptr) return -1;
  std::basic_string<CharT> text;
  return platform::FormatV(text, format, args);
}

}  // namespace

int vswprintf_s(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
  // _TRUNCATE here means text that is too long is cut to size - 1 units and -1 is returned.
  return WriteBounded(buffer, size, _TRUNCATE, format, args);
}

int swprintf_s(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vswprintf_s(buffer, size, format, args);
  va_end(args);
  return result;
}

int vsprintf_s(char* buffer, size_t size, const char* format, va_list args) {
  return WriteBounded(buffer, size, _TRUNCATE, format, args);
}

int sprintf_s(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = vsprintf_s(buffer, size, format, args);
  va_end(args);
  return result;
}

// count caps the characters copied below size - 1; passing _TRUNCATE uses the whole buffer.
int _vsnwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, va_list args) {
  return WriteBounded(buffer, size, count, format, args);
}

int _snwprintf_s(wchar_t* buffer, size_t size, size_t count, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnwprintf_s(buffer, size, count, format, args);
  va_end(args);
  return result;
}

int _vsnprintf_s(char* buffer, size_t size, size_t count, const char* format, va_list args) {
  return WriteBounded(buffer, size, count, format, args);
}

int _snprintf_s(char* buffer, size_t size, size_t count, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vsnprintf_s(buffer, size, count, format, args);
  va_end(args);
  return result;
}

int _vscwprintf(const wchar_t* format, va_list args) { return MeasureFormatted(format, args); }

int _scwprintf(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vscwprintf(format, args);
  va_end(args);
  return result;
}

int _vscprintf(const char* format, va_list args) { return MeasureFormatted(format, args); }

int _scprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = _vscprintf(format, args);
  va_end(args);
  return result;
}
