// Whole-file reads and writes for the files of the machine folder's state:
// a read takes the file in one piece, a write replaces the file atomically
// (a reader never sees half of it, a crash leaves the old or the new one).
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "win/types.h"

namespace sim {

[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path,
                                       std::span<const BYTE> bytes);
// The file's bytes; nullopt when there is no such file or it cannot be read.
[[nodiscard]] std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path);

}  // namespace sim
