// Wide text as the UTF-16LE bytes that leave the process (the log file, the
// update record in the drive's memory) and back. Characters outside the BMP
// are surrogate pairs; a value that is no character becomes U+FFFD, and so
// does an unpaired surrogate read back. An odd trailing byte is ignored.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

[[nodiscard]] std::vector<BYTE> WideToUtf16Le(std::wstring_view text);
[[nodiscard]] std::wstring Utf16LeToWide(const BYTE* data, size_t bytes);
