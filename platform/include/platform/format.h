// The one Windows-style printf engine of the platform. Every formatted text of
// the system (CString::Format, the debug print, the CRT's _s printf family)
// goes through here, so a format means the same everywhere:
//   - in a wide format %s/%c take wide text and %S/%C narrow text; in a narrow
//     format the other way round; %hs/%hc are always narrow, %ls/%lc/%ws/%wc
//     always wide (narrow<->wide through the machine's ANSI code page);
//   - %ld/%lu/%lx are 32-bit (LONG), %I64x/%llx 64-bit, %I/%z/%Iu pointer-sized;
//   - %p prints 16 upper-case hex digits without a prefix;
//   - %n and unknown or malformed conversions are refused.
#pragma once

#include "platform/api.h"

#include <cstdarg>
#include <string>

namespace platform {

// Formats like the Windows CRT. Returns the length of the full text (no
// terminator) or -1 for an invalid format/argument combination (then out is
// empty).
[[nodiscard]] PLATFORM_API int FormatV(std::wstring& out, const wchar_t* format, va_list args);
[[nodiscard]] PLATFORM_API int FormatV(std::string& out, const char* format, va_list args);

// Convenience forms; an invalid format gives an empty text.
[[nodiscard]] PLATFORM_API std::wstring FormatW(const wchar_t* format, ...);
[[nodiscard]] PLATFORM_API std::string FormatA(const char* format, ...);

}  // namespace platform
