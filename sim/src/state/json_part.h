// A part of a device's state kept as one JSON file (shared_state.h): written
// when its text changes, read back into the device.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "state/shared_state.h"

namespace sim {

class JsonPart final : public StatePart {
 public:
  // The state as JSON.
  using Get = std::function<nlohmann::json()>;
  // Takes a file's JSON, or null for no file (the fresh state); false with
  // the fault (the field) in *fault when the JSON holds no such state.
  using Put = std::function<bool(const nlohmann::json& state, std::string* fault)>;

  JsonPart(std::string fileName, Get get, Put put);

  [[nodiscard]] bool Load(const std::filesystem::path& folder, std::string* error) override;
  [[nodiscard]] bool Changed() override;
  [[nodiscard]] bool Save(const std::filesystem::path& folder, std::string* error) override;

 private:
  [[nodiscard]] std::string Text() const;

  std::string fileName_;
  Get get_;
  Put put_;
  std::string saved_;
};

}  // namespace sim
