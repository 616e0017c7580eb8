#include "machine_file.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_lock.h"

namespace sim {

using nlohmann::json;

namespace {

// A value that opens one level more than kDeepestNesting allows.
struct TooDeep {
  std::string path;
};

// Where the parser is in the document, as a field path ("pci[1].model.kind"),
// so that a value it cannot take is named like any other broken field. A
// value nested too deep stops the parse (TooDeep) before it is built.
class FieldPath {
 public:
  json::parser_callback_t Callback() {
    return [this](int, json::parse_event_t event, json& parsed) {
      switch (event) {
        case json::parse_event_t::object_start:
        case json::parse_event_t::array_start:
          if (levels_.size() >= static_cast<std::size_t>(kDeepestNesting)) throw TooDeep{Text()};
          levels_.push_back({event == json::parse_event_t::array_start, {}, 0});
          break;
        case json::parse_event_t::key:
          if (!levels_.empty() && parsed.is_string())
            levels_.back().key = parsed.get<std::string>();
          break;
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
          if (!levels_.empty()) levels_.pop_back();
          NextEntry();
          break;
        case json::parse_event_t::value: NextEntry(); break;
      }
      return true;
    };
  }
  [[nodiscard]] std::string Text() const {
    std::string path;
    for (const Level& level : levels_) {
      if (level.list) {
        path += "[" + std::to_string(level.index) + "]";
      } else {
        path += (path.empty() ? "" : ".") + level.key;
      }
    }
    return path.empty() ? "the document" : path;
  }

 private:
  struct Level {
    bool list;
    std::string key;    // an object's field being read
    std::size_t index;  // a list's entry being read
  };
  void NextEntry() {
    if (!levels_.empty() && levels_.back().list) ++levels_.back().index;
  }
  std::vector<Level> levels_;
};

std::optional<json> ReadUnlocked(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file);
  if (!in) {
    if (error) *error = "cannot read " + file.string();
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  FieldPath where;
  try {
    json machine = json::parse(text.str(), where.Callback(), true, true);
    if (!machine.is_object()) {
      if (error) *error = file.string() + ": the document is not a JSON object";
      return std::nullopt;
    }
    return machine;
  } catch (const json::parse_error& e) {
    // The parser's message names the line and column where the text went wrong.
    if (error) *error = file.string() + ": not JSON: " + e.what();
    return std::nullopt;
  } catch (const TooDeep& deep) {
    if (error)
      *error = file.string() + ": " + deep.path + ": nests deeper than " +
               std::to_string(kDeepestNesting) + " levels";
    return std::nullopt;
  } catch (const json::out_of_range&) {
    // A number such as 1e400 is JSON, but no double holds it.
    if (error)
      *error = file.string() + ": " + where.Text() + ": the number is beyond a double's range";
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
