#include "format_text.h"

#include <cstdio>

#include <windows.h>

namespace {

// A log line is usually this short: it is written once, into the stack.
constexpr size_t kShortText = 256;

// A short text is written into a buffer on the stack and taken from there
// (`cut` truncates, returning -1, where the secure form would fail); one that
// does not fit (or a format the runtime refuses) is measured first, then
// written into a string of that length (the terminator goes into the
// string's own spare character).
template <typename Char, typename Cut, typename Measure, typename Print>
int FormatInto(std::basic_string<Char>& out, const Char* format, va_list args, Cut cut,
               Measure measure, Print print) {
  out.clear();
  if (format == nullptr) return -1;
  Char shortText[kShortText];
  va_list tried;
  va_copy(tried, args);
  const int written = cut(shortText, kShortText, format, tried);
  va_end(tried);
  if (written >= 0) {
    out.assign(shortText, static_cast<size_t>(written));
    return written;
  }
  va_list counted;
  va_copy(counted, args);
  const int length = measure(format, counted);
  va_end(counted);
  if (length < 0) return -1;
  out.resize(static_cast<size_t>(length) + 1);
  if (print(out.data(), out.size(), format, args) != length) {
    out.clear();
    return -1;
  }
  out.resize(static_cast<size_t>(length));
  return length;
}

}  // namespace

int format_text_v(std::string& out, const char* format, va_list args) {
  return FormatInto(
      out, format, args,
      [](char* b, size_t n, const char* f, va_list a) {
        return _vsnprintf_s(b, n, _TRUNCATE, f, a);
      },
      [](const char* f, va_list a) { return _vscprintf(f, a); },
      [](char* b, size_t n, const char* f, va_list a) { return vsprintf_s(b, n, f, a); });
}

int format_text_v(std::wstring& out, const wchar_t* format, va_list args) {
  return FormatInto(
      out, format, args,
      [](wchar_t* b, size_t n, const wchar_t* f, va_list a) {
        return _vsnwprintf_s(b, n, _TRUNCATE, f, a);
      },
      [](const wchar_t* f, va_list a) { return _vscwprintf(f, a); },
      [](wchar_t* b, size_t n, const wchar_t* f, va_list a) { return vswprintf_s(b, n, f, a); });
}
std::string format_text(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  (void)format_text_v(out, format, args);
  va_end(args);
  return out;
}

std::wstring format_text(const wchar_t* format, ...) {
  std::wstring out;
  va_list args;
  va_start(args, format);
  (void)format_text_v(out, format, args);
  va_end(args);
  return out;
}
