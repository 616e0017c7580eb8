// Finding the program file that CreateProcessW starts.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace platform::process {

struct FoundProgram {
  std::wstring windowsPath;  // full Windows path
  std::filesystem::path host;
};

// With an application name: that file alone. Otherwise the command line's
// first token: a quoted one as it stands, an unquoted one prefix by prefix at
// each blank (shortest first); ".exe" is added to a name without extension,
// and a name without folder is looked for in the program's folder, the
// current folder, the system, 16-bit system and Windows folders and PATH.
// nullopt with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND in *error.
[[nodiscard]] std::optional<FoundProgram> FindProgram(const wchar_t* applicationName,
                                                      std::wstring_view commandLine, DWORD* error);

}  // namespace platform::process
