#include "machine_file.h"

#include <fstream>
#include <sstream>

#include "common/file_lock.h"

namespace sim {

using nlohmann::json;

namespace {

std::optional<json> ReadUnlocked(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    json machine = json::parse(text.str(), nullptr, true, true);
    if (!machine.is_object()) {
      if (error) *error = file.string() + ": the document is not a JSON object";
      return std::nullopt;
    }
    return machine;
  } catch (const json::parse_error& e) {
    // The parser's message names the line and column where the text went wrong.
    if (error) *error = file.string() + ": not JSON: " + e.what();
    return std::nullopt;
  }
}

bool WriteUnlocked(const std::filesystem::path& file, const json& machine, std::string* error) {
  const std::filesystem::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << machine.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
    if (!out) {
      if (error) *error = "cannot write " + temp.string();
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    if (error) *error = "cannot replace " + file.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

std::optional<json> ReadMachineFile(const std::filesystem::path& file, std::string* error) {
  FileLock lock(LockFileOf(file));
  return ReadUnlocked(file, error);
}

bool WriteMachineFile(const std::filesystem::path& file, const json& machine, std::string* error) {
  FileLock lock(LockFileOf(file));
  return WriteUnlocked(file, machine, error);
}

bool UpdateMachineFile(const std::filesystem::path& file, const std::function<void(json&)>& edit,
                       std::string* error) {
  FileLock lock(LockFileOf(file));
  auto machine = ReadUnlocked(file, error);
  if (!machine) return false;
  try {
    edit(*machine);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return WriteUnlocked(file, *machine, error);
}

}  // namespace sim
