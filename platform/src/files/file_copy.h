// Copying a file's data and marks to a new name (CopyFileW and moves across
// file systems).
#pragma once

#include <filesystem>

#include "file_facts.h"

namespace platform::files {

// Writes `target` (created or replaced) with the data of `source`, the
// source's read-only mark and last-write time, and the archive mark.
// Returns a Windows error code.
[[nodiscard]] DWORD CopyHostFile(const std::filesystem::path& source,
                                 const std::filesystem::path& target);

}  // namespace platform::files
