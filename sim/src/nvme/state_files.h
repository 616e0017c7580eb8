// Small helpers for the files of a device's state folder: whole-file reads
// and writes that replace the file atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "win/types.h"

namespace sim::nvme {

[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path,
                                       std::span<const BYTE> bytes);
[[nodiscard]] std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path);

// Copies text into a fixed field padded with blanks (identify strings).
void PutPaddedText(std::span<BYTE> field, std::string_view text, BYTE pad = ' ');

}  // namespace sim::nvme
