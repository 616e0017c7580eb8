// machine.json on disk: read, written whole (temp file + rename) and updated
// under an flock() so that several processes (fwsim inject, the program)
// never lose each other's edits.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sim {

inline constexpr const char* kMachineFileName = "machine.json";
// The "format" of the machine.json this library reads.
inline constexpr int kMachineFormat = 1;
// The deepest nesting of objects and lists machine.json may hold, the
// document itself the first level: far beyond what a machine needs, and
// shallow enough for every reader that walks a value by recursion.
inline constexpr int kDeepestNesting = 64;

// The document, or nullopt with the reason (the file, and where the text
// stops being JSON or nests deeper than kDeepestNesting).
[[nodiscard]] std::optional<nlohmann::json> ReadMachineFile(const std::filesystem::path& file,
                                                            std::string* error);
[[nodiscard]] bool WriteMachineFile(const std::filesystem::path& file,
                                    const nlohmann::json& machine, std::string* error);
// Reads, lets `edit` change the document and writes it back, all under the lock.
bool UpdateMachineFile(const std::filesystem::path& file,
                       const std::function<void(nlohmann::json&)>& edit,
                       std::string* error = nullptr);

}  // namespace sim
