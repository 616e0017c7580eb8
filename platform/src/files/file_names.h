// File names between the Windows side (wide, case-insensitive) and the host
// side (UTF-8 bytes, case-sensitive).
#pragma once

#include "platform/text.h"

#include <string>
#include <string_view>

namespace platform::files {

// The host spelling of a Windows name (UTF-8), and back (invalid bytes
// become U+FFFD).
[[nodiscard]] std::string ToHostName(std::wstring_view name);
[[nodiscard]] std::wstring FromHostName(std::string_view name);

// The file system compares names as the registry does (platform/text.h).
using platform::FoldNameCase;
using platform::NamesEqualNoCase;

// The fixed listing order: case-insensitive, ties broken by the exact text
// so that the order never depends on the host.
[[nodiscard]] bool NameOrderLess(std::wstring_view a, std::wstring_view b);

}  // namespace platform::files
