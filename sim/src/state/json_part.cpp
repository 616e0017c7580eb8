#include "state/json_part.h"

#include "common/state_files.h"

namespace sim {

JsonPart::JsonPart(std::string fileName, Get get, Put put, SavedStateBytes::Lay lay)
    : fileName_(std::move(fileName)),
      get_(std::move(get)),
      put_(std::move(put)),
      saved_(std::move(lay)) {}

bool JsonPart::Load(const std::filesystem::path& folder, std::string* error) {
  const std::filesystem::path file = folder / fileName_;
  nlohmann::json state;
  if (const auto bytes = ReadWholeFile(file)) {
    state = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (state.is_discarded() || state.is_null()) {
      *error = file.string() + ": not JSON";
      return false;
    }
  }
  std::string fault;
  if (!put_(state, &fault)) {
    *error = file.string() + ": " + fault;
    return false;
  }
  saved_.Mark();
  return true;
}

bool JsonPart::Changed() { return saved_.Changed(); }

bool JsonPart::Save(const std::filesystem::path& folder, std::string* error) {
  const std::string text = get_() + "\n";
  if (!OverwriteJsonFile(folder / fileName_, text)) {
    *error = "cannot write " + (folder / fileName_).string();
    return false;
  }
  saved_.Mark();
  return true;
}

}  // namespace sim
