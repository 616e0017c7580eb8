// Formatted text into a string, through the C runtime's printf family (the
// Windows CRT's formats: %s narrow in a narrow format, wide in a wide one,
// %I64u, ...). The bridge library's log lines and texts use these.
#pragma once

#include <cstdarg>
#include <string>

// The length of the text, or -1 for a format the runtime refuses (then `out`
// is empty).
int format_text_v(std::string& out, const char* format, va_list args);
int format_text_v(std::wstring& out, const wchar_t* format, va_list args);

// The text; empty for a format the runtime refuses.
[[nodiscard]] std::string format_text(const char* format, ...);
[[nodiscard]] std::wstring format_text(const wchar_t* format, ...);
