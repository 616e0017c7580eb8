/*
 * Reads and rewrites the machine's JSON state files. Reading never fails: a missing file, a parse
 * error or a non-object root all give an empty object. An update creates the folder, holds a
 * FileLock on LockFileOf(file), reads fresh under it, lets the caller edit, then writes the whole
 * document back.
 */
#include "state_document.h"

#include <string>
#include <system_error>

#include "common/file_lock.h"
#include "common/state_files.h"

namespace sim {

nlohmann::json ReadStateDocument(const std::filesystem::path& file) {
  const auto bytes = ReadWholeFile(file);
  if (!bytes) return nlohmann::json::object();
  nlohmann::json document = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
  return document.is_object() ? document : nlohmann::json::object();
}

bool UpdateStateDocument(const std::filesystem::path& file,
                         const std::function<bool(nlohmann::json&)>& edit) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const FileLock lock(LockFileOf(file));
  if (!lock.Held()) return false;
  nlohmann::json document = ReadStateDocument(file);
  // An edit that declines counts as success, and the file stays untouched.
  if (!edit(document)) return true;
  const std::string text = document.dump(2) + '\n';
  return WriteFileAtomically(file,
                             std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()));
}

}  // namespace sim
