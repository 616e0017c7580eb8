// Builds NVMe controller models from machine.json descriptions and registers
// them with the machine under "qrx_nvme" and "foreign_nvme".
#include "sim/nvme/nvme_drive_model.h"

#include <string>

#include "sim/faults.h"

namespace sim::nvme {

namespace {

using nlohmann::json;

// The settings of a model object hold when they make a controller config.
DriveModelCheck CheckOf(std::string kind) {
  // The config is built only for the error text it leaves; because of &&, the maximum transfer
  // length is checked only when that error is empty.
  return [kind = std::move(kind)](const ModelConfig& model, std::string* error) {
    (void)ConfigFromDescription(kind, model, error);
    return error->empty() && CheckMaxTransferLength(model, error);
  };
}

// Constructing the file-scope registrar below registers both kinds during static initialization,
// each with a factory and a check bound to its kind name.
struct Registrar {
  Registrar() {
    RegisterDriveModel(
        "qrx_nvme", [](const ModelConfig& m) { return CreateNvmeDriveModel("qrx_nvme", m); },
        CheckOf("qrx_nvme"));
    RegisterDriveModel(
        "foreign_nvme",
        [](const ModelConfig& m) { return CreateNvmeDriveModel("foreign_nvme", m); },
        CheckOf("foreign_nvme"));
  }
};
const Registrar registrar;

}  // namespace

// The machine's drive faults for one command, in the controller's terms.
// The LLF fault is a standing setting: it is brought up to date here too.
void ApplyMachineFaults(Controller& controller, Faults& faults, std::string deviceKey) {
  // The hook runs for each command and returns the fault to inject. It holds references to the
  // controller and the faults, so both must outlive it.
  controller.SetCommandFaults(
      [&controller, &faults, key = std::move(deviceKey)](Queue queue, const NvmeCommand& command) {
        // The LLF setting is re-read on every command, so a changed setting reaches the
        // controller. With no LLF fault, a default-constructed setting is applied.
        const auto llf = faults.LlfFaultFor(key);
        LlfFault setting;
        if (llf)
          setting = {llf->neverFinish ? LlfFault::Kind::NeverFinish : LlfFault::Kind::FailWithCode,
                     llf->errorCode, llf->failWords};
        controller.SetLlfFault(setting);
        controller.SetStuckRegisterBits(faults.StuckRegisterBitsFor(key));
        // The last argument is CDW13 bits 23:16.
        const NvmeCommandFault fault = faults.OnNvmeCommand(key, queue == Queue::Io, command.opcode,
                                                            static_cast<BYTE>(command.cdw13 >> 16));
        CommandFault injected;
        injected.backgroundIo = fault.backgroundIo;
        switch (fault.kind) {
          case NvmeCommandFault::Kind::Status:
            injected.kind = CommandFault::Kind::Status;
            injected.sct = static_cast<StatusType>(fault.sct);
            injected.sc = fault.sc;
            break;
          case NvmeCommandFault::Kind::PowerLoss:
            injected.kind = CommandFault::Kind::PowerLoss;
            break;
          case NvmeCommandFault::Kind::WeakProgram:
            injected.kind = CommandFault::Kind::WeakProgram;
            break;
          // For None, injected keeps its defaults apart from backgroundIo, which is copied above.
          case NvmeCommandFault::Kind::None: break;
        }
        return injected;
      });
}

NvmeDriveModel::NvmeDriveModel(std::unique_ptr<Controller> controller, const ModelConfig& config)
    : controller_(std::move(controller)),
      deviceKey_(config.deviceKey),
      driver_(routes::DriverForService(config.service.empty() ? L"stornvme" : config.service)),
      maxTransferLength_(MaxTransferLengthOf(config.description)),
      faults_(config.faults) {
  if (config.restartDevice) controller_->SetRebootHandler(config.restartDevice);
  if (faults_ != nullptr) ApplyMachineFaults(*controller_, *faults_, deviceKey_);
}

routes::NvmePort NvmeDriveModel::Port() {
  // The port is built afresh for each request, so a driver bound later by BindService takes effect
  // at once. The fault hooks copy the faults pointer and the key.
  routes::NvmePort port{*controller_, driver_, maxTransferLength_, {}};
  if (faults_ != nullptr) {
    port.faults.firmwareInfoMoreData = [faults = faults_, key = deviceKey_] {
      return faults->OnFirmwareInformation(key);
    };
    port.faults.firmwareReturnCode = [faults = faults_, key = deviceKey_](DWORD function) {
      return faults->OnFirmwareRequest(key, function);
    };
  }
  return port;
}

std::optional<IoResult> NvmeDriveModel::HandlePort(const IoRequest& request) {
  return routes::HandleNvmePort(Port(), request);
}

std::optional<IoResult> NvmeDriveModel::HandleDisk(int lun, const IoRequest& request) {
  // Only LUN 0 exists; any other LUN gets no result.
  if (lun != 0) return std::nullopt;
  return routes::HandleNvmeDisk(Port(), request);
}

std::unique_ptr<NvmeDriveModel> CreateNvmeDriveModel(const std::string& kind,
                                                     const ModelConfig& model) {
  std::string error;
  ControllerConfig config = ConfigFromDescription(kind, model, &error);
  // A config error or a missing family yields no model.
  if (!error.empty() || config.family == nullptr) return nullptr;
  return std::make_unique<NvmeDriveModel>(std::make_unique<Controller>(std::move(config)), model);
}

void NvmeDriveModel::BindService(const std::wstring& service) {
  driver_ = routes::DriverForService(service);
}

// The state is saved after every power cycle, and a failed save is ignored.
void NvmeDriveModel::PowerCycle() {
  controller_->PowerCycle();
  (void)controller_->Save();
}

}  // namespace sim::nvme
