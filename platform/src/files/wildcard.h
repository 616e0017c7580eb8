// Directory-listing patterns with the Windows rules: "*" and "?" with their
// DOS meanings ("*.*" matches every name, "*." names without an extension,
// "name?.txt" also "name.txt"), compared case-insensitively.
#pragma once

#include <string_view>

namespace platform::files {

[[nodiscard]] bool MatchesFilePattern(std::wstring_view name, std::wstring_view pattern);

}  // namespace platform::files
