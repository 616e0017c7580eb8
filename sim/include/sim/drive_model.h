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

struct ModelConfig;
// The check of "max_transfer_length" in a model object: 1 .. 0xFFFFFFFF.
[[nodiscard]] SIM_API bool CheckMaxTransferLength(const ModelConfig& config, std::string* error);

struct ModelConfig {
  std::string deviceKey;              // stable id in machine.json ("nvme0", "rst0.disk1")
  nlohmann::json description;         // the "model" object
  std::string descriptionPath;        // where it sits in machine.json ("pci[1].model"), for errors
  std::filesystem::path stateFolder;  // persistent state of this device
  std::wstring service;   // driver service of the controller ("stornvme", "QrxNvme", "iaStorAC")
  int lun = 0;            // a drive behind an adapter: its disk index (the RST path id)
  std::string usbSerial;  // a USB device's serial number (its string descriptor)
  // The PCI header of the controller entry the model sits on (0: none, e.g.
  // a drive behind an adapter or a bridge).
  WORD pciVendorId = 0;
  WORD pciSubsystemVendorId = 0;
  // Drives behind an adapter (Intel RST), one per disk entry with a "model".
  std::vector<ModelConfig> drives;
  // The machine takes the device away and brings it back after awayMs
  // machine milliseconds as a new device instance (a drive that reboots).
  std::function<void(DWORD awayMs)> restartDevice;
  // The drive lost its power: the machine takes the device (and what is
  // under it) away until its power cycle.
  std::function<void()> loseDevice;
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
// Reads a model object's settings: false with the field and its fault in
// *error when one is wrong (a value of the wrong type, out of range, unknown).
using DriveModelCheck = std::function<bool(const ModelConfig&, std::string* error)>;

// Registers a kind of model; models register themselves when the library
// loads. A kind without a check takes every setting.
SIM_API void RegisterDriveModel(const std::string& kind, DriveModelFactory factory,
                                DriveModelCheck check = {});
// The kinds registered, in name order.
[[nodiscard]] SIM_API std::vector<std::string> DriveModelKinds();
// Whether the model object names a registered kind and its settings hold;
// the error names the field (descriptionPath.kind, ...).
[[nodiscard]] SIM_API bool CheckDriveModel(const ModelConfig& config, std::string* error);
// Builds the model; nullptr for an unknown kind.
[[nodiscard]] SIM_API std::unique_ptr<DriveModel> CreateDriveModel(const std::string& kind,
                                                                   const ModelConfig& config);

}  // namespace sim
