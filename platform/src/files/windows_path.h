// Lexical handling of Windows path text: drive forms, separators, "." and
// "..", the \\?\ prefix and the device namespace. Nothing here touches the
// host file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace platform::files {

[[nodiscard]] constexpr bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

struct ParsedPath {
  wchar_t drive = L'C';                  // upper case
  std::vector<std::wstring> components;  // "." and ".." already resolved
  bool trailingSeparator = false;        // the text ended in "\" after a name
};

// Whether names may hold characters no file name can (wildcards in
// patterns that GetFullPathNameW only reshapes).
enum class NameCheck { kStrict, kLenient };

// Resolves `path` against `currentDirectory` (a full path such as
// "C:\dir"). Fails with ERROR_INVALID_NAME (empty text, bad characters
// when strict), ERROR_BAD_NETPATH (UNC) or ERROR_PATH_NOT_FOUND (other
// namespace names).
[[nodiscard]] std::optional<ParsedPath> ParseWindowsPath(std::wstring_view path,
                                                         std::wstring_view currentDirectory,
                                                         DWORD* error,
                                                         NameCheck check = NameCheck::kStrict);

// "C:\a\b", "C:\" for the root, with a final "\" when trailingSeparator.
[[nodiscard]] std::wstring FormatWindowsPath(const ParsedPath& path);

// \\.\NAME and \\?\NAME other than a \\?\X:\ file path: names CreateFileW
// hands to the device namespace.
[[nodiscard]] bool IsDeviceNamespacePath(std::wstring_view path);

// The folder part and the last name of a path, split at the last separator
// (or after "X:"). The folder keeps its final separator ("C:\dir\").
struct SplitName {
  std::wstring_view folder;
  std::wstring_view name;
};
[[nodiscard]] SplitName SplitLastName(std::wstring_view path);

}  // namespace platform::files
