// What the machine reads of a driver information file: its provider (with
// %strings% resolved), the service it installs and whether it names a
// device's ID.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct InfFile {
  std::wstring provider;
  std::wstring service;  // the first AddService name
  std::wstring text;     // the whole file
};

[[nodiscard]] std::optional<InfFile> ReadInfFile(const std::filesystem::path& file);
// Whether the file lists one of the IDs (hardware or compatible) in its models.
[[nodiscard]] bool InfNamesAnyId(const InfFile& inf, const std::vector<std::wstring>& ids);

}  // namespace sim
