// The Intel RST adapter as a drive model (kind "intel_rst"): the NVMe drives
// behind it are the models of its disks (each disk's "model" object in
// machine.json), found by path id, which is the disk's index. The adapter
// handle (\\.\ScsiN:) carries "IntelNvm" and "IntelFw " to the drive at the
// request's path id; each disk handle reaches its own drive as the RST
// driver presents it (SCSI translation, no protocol command).
#include <map>
#include <memory>

#include "sim/nvme/nvme_drive_model.h"
#include "sim/routes.h"

namespace sim::nvme {
namespace {

class IrstAdapterModel final : public DriveModel {
 public:
  explicit IrstAdapterModel(const ModelConfig& config)
      : maxTransferLength_(MaxTransferLengthOf(config.description)) {
    for (ModelConfig drive : config.drives) {
      // The adapter's transfer limit holds for the drives behind it.
      drive.description["max_transfer_length"] = maxTransferLength_;
      const std::string kind = drive.description.value("kind", std::string());
      if (auto model = CreateNvmeDriveModel(kind, drive)) drives_[drive.lun] = std::move(model);
    }
  }

  [[nodiscard]] std::optional<IoResult> HandlePort(const IoRequest& request) override {
    NvmeDriveModel* selected = nullptr;
    const routes::PathIdLookup lookup = [&](BYTE pathId) -> Controller* {
      selected = Drive(pathId);
      return selected != nullptr ? &selected->GetController() : nullptr;
    };
    // The route asks for its faults after it has looked up the drive.
    routes::RouteFaults faults;
    faults.firmwareInfoMoreData = [&] {
      if (selected == nullptr) return false;
      const routes::NvmePort port = selected->Port();
      return port.faults.firmwareInfoMoreData && port.faults.firmwareInfoMoreData();
    };
    faults.firmwareReturnCode = [&](DWORD function) -> std::optional<DWORD> {
      if (selected == nullptr) return std::nullopt;
      const routes::NvmePort port = selected->Port();
      return port.faults.firmwareReturnCode ? port.faults.firmwareReturnCode(function)
                                            : std::nullopt;
    };
    return routes::HandleIrstAdapter(lookup, maxTransferLength_, request, faults);
  }

  [[nodiscard]] std::optional<IoResult> HandleDisk(int lun, const IoRequest& request) override {
    NvmeDriveModel* drive = Drive(lun);
    return drive != nullptr ? drive->HandleDisk(0, request) : std::nullopt;
  }

  void PowerCycle() override {
    for (auto& [pathId, drive] : drives_) drive->PowerCycle();
  }
  void Save() override {
    for (auto& [pathId, drive] : drives_) drive->Save();
  }

 private:
  NvmeDriveModel* Drive(int pathId) {
    auto it = drives_.find(pathId);
    return it == drives_.end() ? nullptr : it->second.get();
  }

  DWORD maxTransferLength_;
  std::map<int, std::unique_ptr<NvmeDriveModel>> drives_;
};

// The adapter's transfer limit, and each drive behind it as a model of its own.
bool CheckAdapter(const ModelConfig& config, std::string* error) {
  if (!CheckMaxTransferLength(config, error)) return false;
  for (const ModelConfig& drive : config.drives) {
    if (!CheckDriveModel(drive, error)) return false;
  }
  return true;
}

struct Registrar {
  Registrar() {
    RegisterDriveModel(
        "intel_rst",
        [](const ModelConfig& config) -> std::unique_ptr<DriveModel> {
          return std::make_unique<IrstAdapterModel>(config);
        },
        CheckAdapter);
  }
};
const Registrar registrar;

}  // namespace
}  // namespace sim::nvme
