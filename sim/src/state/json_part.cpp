#include "state/json_part.h"

#include "common/state_files.h"

namespace sim {

JsonPart::JsonPart(std::string fileName, Get get, Put put)
    : fileName_(std::move(fileName)), get_(std::move(get)), put_(std::move(put)) {}

std::string JsonPart::Text() const { return get_().dump(2) + "\n"; }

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
  saved_ = Text();
  return true;
}

bool JsonPart::Changed() { return Text() != saved_; }

bool JsonPart::Save(const std::filesystem::path& folder, std::string* error) {
  const std::string text = Text();
  if (!WriteFileAtomically(folder / fileName_,
                           std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()))) {
    *error = "cannot write " + (folder / fileName_).string();
    return false;
  }
  saved_ = text;
  return true;
}

}  // namespace sim
