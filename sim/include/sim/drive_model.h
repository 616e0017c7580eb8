// Drive models plug into the machine here. A machine.json controller entry
// names a model kind ("model": {"kind": "...", ...}); the machine builds the
// model with the registered factory and routes to it the requests that reach
// the controller's storage port and its disks, after the generic storage
// answers that belong to disks and volumes themselves.
#pragma once

#include "sim/api.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/endpoint.h"

namespace sim {

class Faults;

// The adapter's maximum transfer length when the model object names none
// ("max_transfer_length"): what the port reports in its adapter property and
// what the drive routes accept per request.
inline constexpr DWORD kDefaultMaxTransferLength = 128 * 1024;
[[nodiscard]] SIM_API DWORD MaxTransferLengthOf(const nlohmann::json& modelDescription);

struct ModelConfig {
  std::string deviceKey;              // stable id in machine.json ("nvme0", "rst0.disk1")
  nlohmann::json description;         // the "model" object
  std::filesystem::path stateFolder;  // persistent state of this device
  std::wstring service;  // driver service of the controller ("stornvme", "QrxNvme", "iaStorAC")
  int lun = 0;           // a drive behind an adapter: its disk index (the RST path id)
  // The PCI header of the controller entry the model sits on (0: none, e.g.
  // a drive behind an adapter or a bridge).
  WORD pciVendorId = 0;
  WORD pciSubsystemVendorId = 0;
  // Drives behind an adapter (Intel RST), one per disk entry with a "model".
  std::vector<ModelConfig> drives;
  // The machine takes the device away and brings it back after awayMs
  // machine milliseconds as a new device instance (a drive that reboots).
  std::function<void(DWORD awayMs)> restartDevice;
  // The machine's faults (not owned; nullptr for a model outside a machine).
  Faults* faults = nullptr;
};

class SIM_API DriveModel {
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
  // The controller now runs under another driver service (a driver update).
  virtual void BindService(const std::wstring& /*service*/) {}
};

using DriveModelFactory = std::function<std::unique_ptr<DriveModel>(const ModelConfig&)>;

// Registers a factory under a kind name; models register themselves at load.
SIM_API void RegisterDriveModel(const std::string& kind, DriveModelFactory factory);
[[nodiscard]] SIM_API std::unique_ptr<DriveModel> CreateDriveModel(const std::string& kind,
                                                                   const ModelConfig& config);

}  // namespace sim
