// A part of a device's state kept as one small JSON file (shared_state.h),
// read back into the device. Whether it changed is told by the values'
// bytes (state_bytes.h); the text is built only to be written. The file is
// written in place (JsonFileInPlace): its text, at most a page, goes out in
// one write at the file's start, which a killed process cannot leave half
// done, so the state of a completed request is on disk without a new file
// and a rename per request. The file stays open from one save to the next
// and is let go when the part reloads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "common/state_files.h"
#include "state/shared_state.h"
#include "state/state_bytes.h"

namespace sim {

class JsonPart final : public StatePart {
 public:
  // The state as the JSON text of an object.
  using Get = std::function<std::string()>;
  // Takes a file's JSON, or null for no file (the fresh state); false with
  // the fault (the field) in *fault when the JSON holds no such state.
  using Put = std::function<bool(const nlohmann::json& state, std::string* fault)>;

  // `lay` lays out the values that Get writes, as bytes.
  JsonPart(std::string fileName, Get get, Put put, SavedStateBytes::Lay lay);

  [[nodiscard]] bool Load(const std::filesystem::path& folder, std::string* error) override;
  [[nodiscard]] bool Changed() override;
  [[nodiscard]] bool Save(const std::filesystem::path& folder, std::string* error) override;

 private:
  // The part's file in `folder` (the same folder every time).
  JsonFileInPlace& File(const std::filesystem::path& folder);

  std::string fileName_;
  std::unique_ptr<JsonFileInPlace> file_;
  Get get_;
  Put put_;
  SavedStateBytes saved_;
};

}  // namespace sim
