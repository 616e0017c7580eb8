/*
 * Whole-file helpers for the state folder. A write goes to a sibling ".tmp" file and is then
 * renamed over the target, so a reader sees either the old file or the complete new one.
 */
#include "state_files.h"

#include <fstream>
#include <string_view>
#include <system_error>

namespace sim::nvme {

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const BYTE> bytes) {
  std::error_code ec;
  // The error is ignored here; if the folder cannot be made, opening the temporary file fails
  // below.
  std::filesystem::create_directories(path.parent_path(), ec);
  const auto temp = std::filesystem::path(path).concat(".tmp");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  // The closed stream has been flushed, and rename replaces any existing target.
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

// Text longer than the field is cut off; a shorter text is padded with `pad`.
void PutPaddedText(std::span<BYTE> field, std::string_view text, BYTE pad) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    field[i] = i < text.size() ? static_cast<BYTE>(text[i]) : pad;
  }
}

}  // namespace sim::nvme
