// Drive models plug into the machine here. A machine.json controller entry
// names a model kind ("model": {"kind": "...", ...}); the machine builds the
// model with the registered factory and routes to it the requests that reach
// the controller's storage port and its disks, after the generic storage
// answers that belong to disks and volumes themselves.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/endpoint.h"

namespace sim {

struct ModelConfig {
  std::string deviceKey;             // stable id of the controller in machine.json ("nvme0")
  nlohmann::json description;        // the controller's "model" object
  std::filesystem::path stateFolder; // persistent state of this device
};

class DriveModel {
 public:
  virtual ~DriveModel() = default;
  // A request on the controller's storage-port handle; nullopt when the model
  // does not serve that control code (the port then answers as Windows does
  // for an unknown code).
  [[nodiscard]] virtual std::optional<IoResult> HandlePort(const IoRequest& request) = 0;
  // A request on the handle of the model's disk number `lun` (0-based).
  [[nodiscard]] virtual std::optional<IoResult> HandleDisk(int lun, const IoRequest& request) = 0;
  // Power off and on: what was committed takes effect, volatile state clears.
  virtual void PowerCycle() = 0;
  // Writes the persistent state to the state folder.
  virtual void Save() = 0;
};

using DriveModelFactory = std::function<std::unique_ptr<DriveModel>(const ModelConfig&)>;

// Registers a factory under a kind name; models register themselves at load.
void RegisterDriveModel(const std::string& kind, DriveModelFactory factory);
[[nodiscard]] std::unique_ptr<DriveModel> CreateDriveModel(const std::string& kind,
                                                           const ModelConfig& config);

}  // namespace sim
