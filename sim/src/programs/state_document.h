// A JSON file of the machine's state that several processes read and change
// (scheduled tasks, certificate stores): each change reads, edits and writes
// the file under an exclusive lock of its own.
#pragma once

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

namespace sim {

// The file's document; an empty object when it is missing or unreadable.
[[nodiscard]] nlohmann::json ReadStateDocument(const std::filesystem::path& file);
// Runs `edit` on the document and writes it back when `edit` returns true.
// False when the file cannot be locked or written.
bool UpdateStateDocument(const std::filesystem::path& file,
                         const std::function<bool(nlohmann::json&)>& edit);

}  // namespace sim
