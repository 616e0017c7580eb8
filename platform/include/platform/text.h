// Text conversions of the platform: the machine's ANSI code page, and the
// encodings of text that leaves the process (UTF-16LE for files, the registry
// hive and device memory; UTF-8 for JSON). WCHAR is UTF-32 in memory here, so
// a character outside the BMP is one wchar_t.
#pragma once

#include "platform/api.h"

#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace platform {

// The machine's ANSI code page (CP_ACP, the formatter, CString's narrow<->wide
// conversions). Default 1252. Returns false and keeps the current page for a
// page this platform cannot convert.
PLATFORM_API bool SetAnsiCodePage(UINT codePage);
[[nodiscard]] PLATFORM_API UINT AnsiCodePage();

// Narrow<->wide through the ANSI code page; bytes that do not decode become
// the page's default character, characters the page lacks become '?'.
[[nodiscard]] PLATFORM_API std::wstring AnsiToWide(std::string_view text);
[[nodiscard]] PLATFORM_API std::string WideToAnsi(std::wstring_view text);

// UTF-16LE bytes (no byte-order mark, no terminator). Characters outside the
// BMP become surrogate pairs; values that are no character become U+FFFD.
[[nodiscard]] PLATFORM_API std::vector<BYTE> ToUtf16Le(std::wstring_view text);
// From UTF-16LE bytes; an odd trailing byte is ignored, unpaired surrogates
// become U+FFFD.
[[nodiscard]] PLATFORM_API std::wstring FromUtf16Le(const BYTE* data, size_t bytes);

// UTF-8 (for JSON); invalid input becomes U+FFFD.
[[nodiscard]] PLATFORM_API std::string ToUtf8(std::wstring_view text);
[[nodiscard]] PLATFORM_API std::wstring FromUtf8(std::string_view text);

// Case folding as Windows compares names (file names, registry key and value
// names): ASCII, Latin-1, Greek and Cyrillic letters fold to upper case;
// other characters compare as they are.
[[nodiscard]] PLATFORM_API wchar_t FoldNameCase(wchar_t c);
[[nodiscard]] PLATFORM_API bool NamesEqualNoCase(std::wstring_view a, std::wstring_view b);

}  // namespace platform
