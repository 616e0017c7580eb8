// Built-in machine templates: machine.json documents for `fwsim new` and for
// the default machine. Each template is a small builder function.
#pragma once

#include "sim/api.h"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

struct SIM_API MachineTemplate {
  std::string name;
  std::string summary;
  nlohmann::json (*build)();
};

[[nodiscard]] SIM_API const std::vector<MachineTemplate>& Templates();
[[nodiscard]] SIM_API std::optional<nlohmann::json> BuildTemplate(const std::string& name);

}  // namespace sim
