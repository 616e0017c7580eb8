/*
 * Loads a part from one JSON file through Put and saves it through Get, marking SavedStateBytes
 * after each so that Changed compares against what was last read or written. The file object is
 * made on first use and kept.
 */
#include "state/json_part.h"

namespace sim {

JsonPart::JsonPart(std::string fileName, Get get, Put put, SavedStateBytes::Lay lay)
    : fileName_(std::move(fileName)),
      get_(std::move(get)),
      put_(std::move(put)),
      saved_(std::move(lay)) {}

JsonFileInPlace& JsonPart::File(const std::filesystem::path& folder) {
  if (!file_) file_ = std::make_unique<JsonFileInPlace>(folder / fileName_);
  return *file_;
}

bool JsonPart::Load(const std::filesystem::path& folder, std::string* error) {
  JsonFileInPlace& kept = File(folder);
  kept.Forget();
  const std::filesystem::path& file = kept.Path();
  nlohmann::json state;
  const auto bytes = ReadWholeFile(file);
  // The state is held against every other writer from here to the save.
  kept.KnowLength(bytes ? bytes->size() : 0);
  if (bytes) {
    // Parsing without exceptions turns bad text into a discarded value. A file holding only null
    // is refused too, since null is what Put takes for no file.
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
  std::string text = get_();
  text.push_back('\n');
  JsonFileInPlace& file = File(folder);
  if (!file.Write(text)) {
    *error = "cannot write " + file.Path().string();
    return false;
  }
  saved_.Mark();
  return true;
}

}  // namespace sim
