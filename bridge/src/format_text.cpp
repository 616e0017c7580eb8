#include "format_text.h"

#include <cstdio>

#include <windows.h>

namespace {

// The runtime measures the text first, then writes it into a string of that
// length (the terminator goes into the string's own spare character).
template <typename Char, typename Measure, typename Print>
int FormatInto(std::basic_string<Char>& out, const Char* format, va_list args, Measure measure,
               Print print) {
  out.clear();
  if (format == nullptr) return -1;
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
      out, format, args, [](const char* f, va_list a) { return _vscprintf(f, a); },
      [](char* b, size_t n, const char* f, va_list a) { return vsprintf_s(b, n, f, a); });
}

int format_text_v(std::wstring& out, const wchar_t* format, va_list args) {
  return FormatInto(
      out, format, args, [](const wchar_t* f, va_list a) { return _vscwprintf(f, a); },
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
