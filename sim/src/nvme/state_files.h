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

// Little-endian field access on byte buffers (bounds are the caller's).
void PutLe(std::span<BYTE> out, std::size_t offset, ULONGLONG value, std::size_t width);
[[nodiscard]] ULONGLONG GetLe(std::span<const BYTE> in, std::size_t offset, std::size_t width);
// Copies text into a fixed field padded with blanks (identify strings).
void PutPaddedText(std::span<BYTE> field, std::string_view text, BYTE pad = ' ');

}  // namespace sim::nvme
