// The NVMe controller model as the machine holds it: a DriveModel whose
// requests reach the controller through the Windows route of the driver
// bound to it (sim/routes.h). Built from a machine.json "model" object of
// kind "qrx_nvme" (the maker's families) or "foreign_nvme".
#pragma once

#include "sim/api.h"

#include <memory>
#include <string>

#include "sim/drive_model.h"
#include "sim/nvme/controller.h"
#include "sim/routes.h"

namespace sim::nvme {

class SIM_API NvmeDriveModel : public DriveModel {
 public:
  // The controller, with the driver, transfer limit, reboot and faults the
  // machine gives the model in `config`.
  NvmeDriveModel(std::unique_ptr<Controller> controller, const ModelConfig& config);

  [[nodiscard]] std::optional<IoResult> HandlePort(const IoRequest& request) override;
  // One namespace: the disk is LUN 0.
  [[nodiscard]] std::optional<IoResult> HandleDisk(int lun, const IoRequest& request) override;
  void PowerCycle() override;
  void BindService(const std::wstring& service) override;
  void Save() override { (void)controller_->Save(); }

  [[nodiscard]] Controller& GetController() { return *controller_; }
  // The port as the routes see it: controller, driver, limit, route faults.
  [[nodiscard]] routes::NvmePort Port();

 private:
  std::unique_ptr<Controller> controller_;
  std::string deviceKey_;
  routes::NvmeDriver driver_;
  DWORD maxTransferLength_;
  Faults* faults_;
};

// Makes the machine's drive faults for `deviceKey` reach the controller: a
// command's status or power loss and another program's I/O are asked before
// each command, and the LLF fault kept up to date. Every model that holds a
// controller (a drive on PCIe or SATA, a drive behind a USB bridge) applies
// them through this one function.
SIM_API void ApplyMachineFaults(Controller& controller, Faults& faults, std::string deviceKey);

// The controller settings of a model description (see sim/README.md); the
// kind decides the family when the description names none. A setting of the
// wrong type or range, or a family the kind does not have, puts the field
// and its fault in *error (the config then holds the defaults there).
[[nodiscard]] SIM_API ControllerConfig ConfigFromDescription(const std::string& kind,
                                                             const ModelConfig& model,
                                                             std::string* error = nullptr);
// A model of kind "qrx_nvme" or "foreign_nvme", or nullptr when the
// description names no family of that kind.
[[nodiscard]] SIM_API std::unique_ptr<NvmeDriveModel> CreateNvmeDriveModel(
    const std::string& kind, const ModelConfig& model);

}  // namespace sim::nvme
