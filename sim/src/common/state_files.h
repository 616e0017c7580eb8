// Whole-file reads and writes for the files of the machine folder's state:
// a read takes the file in one piece, a write replaces the file atomically
// (a reader never sees half of it, a crash leaves the old or the new one).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "win/types.h"

namespace sim {

[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path,
                                       std::span<const BYTE> bytes);
// Writes a JSON text (ending in a newline) over the file in place. A text
// of at most a page goes out in one write at the file's start, which a
// killed process cannot leave half done; when it is shorter than the file,
// spaces before its newline fill it to the file's length (a JSON reader
// skips them). A longer text replaces the file atomically.
[[nodiscard]] bool OverwriteJsonFile(const std::filesystem::path& path, std::string_view text);
// The file's bytes; nullopt when there is no such file or it cannot be read.
[[nodiscard]] std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace sim
