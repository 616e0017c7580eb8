// The NVMe controller model as the machine holds it: a DriveModel whose
// controller the route front-ends reach. Built from a machine.json "model"
// object of kind "qrx_nvme" (the maker's families) or "foreign_nvme".
#pragma once

#include <memory>
#include <string>

#include "sim/drive_model.h"
#include "sim/nvme/controller.h"

namespace sim::nvme {

class NvmeDriveModel : public DriveModel {
 public:
  explicit NvmeDriveModel(std::unique_ptr<Controller> controller) : controller_(std::move(controller)) {}

  // The Windows routes come in front of the controller; until they do, the
  // port and the disks give the generic answers.
  [[nodiscard]] std::optional<IoResult> HandlePort(const IoRequest&) override { return std::nullopt; }
  [[nodiscard]] std::optional<IoResult> HandleDisk(int, const IoRequest&) override { return std::nullopt; }
  void PowerCycle() override;
  void Save() override { (void)controller_->Save(); }

  [[nodiscard]] Controller& GetController() { return *controller_; }

 private:
  std::unique_ptr<Controller> controller_;
};

// The controller settings of a model description (see sim/README.md); the
// kind decides the family when the description names none.
[[nodiscard]] ControllerConfig ConfigFromDescription(const std::string& kind, const ModelConfig& model);

}  // namespace sim::nvme
