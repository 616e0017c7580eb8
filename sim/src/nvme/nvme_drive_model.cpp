// Builds NVMe controller models from machine.json descriptions and registers
// them with the machine under "qrx_nvme" and "foreign_nvme".
#include "sim/nvme/nvme_drive_model.h"

#include <string>

#include "platform/clock.h"
#include "sim/faults.h"

namespace sim::nvme {

namespace {

using nlohmann::json;

DWORD NumberOrHex(const json& value, DWORD fallback) {
  if (value.is_number_unsigned()) return value.get<DWORD>();
  if (value.is_string()) {
    try {
      return static_cast<DWORD>(std::stoul(value.get<std::string>(), nullptr, 0));
    } catch (...) {
      return fallback;
    }
  }
  return fallback;
}

std::optional<ActivationReset> ActivationFromText(const std::string& text) {
  if (text == "controller") return ActivationReset::Controller;
  if (text == "conventional") return ActivationReset::Conventional;
  if (text == "subsystem") return ActivationReset::Subsystem;
  return std::nullopt;
}

NandGeometry NandFromJson(const json& j) {
  NandGeometry nand;
  if (!j.is_object()) return nand;
  nand.channels = static_cast<BYTE>(j.value("channels", nand.channels));
  nand.cesPerChannel = static_cast<BYTE>(j.value("cesPerChannel", nand.cesPerChannel));
  nand.diesPerCe = static_cast<BYTE>(j.value("diesPerCe", nand.diesPerCe));
  nand.pagesPerBlock = j.value("pagesPerBlock", nand.pagesPerBlock);
  nand.blocksPerDie = j.value("blocksPerDie", nand.blocksPerDie);
  nand.typeText = j.value("type", nand.typeText);
  if (j.contains("id") && j["id"].is_array()) {
    nand.id.fill(0);
    for (std::size_t i = 0; i < nand.id.size() && i < j["id"].size(); ++i)
      nand.id[i] = static_cast<BYTE>(NumberOrHex(j["id"][i], 0));
  }
  for (const json& bad : j.value("badBlocks", json::array())) {
    if (bad.is_array() && bad.size() == 4)
      nand.badBlocks.push_back(
          {bad[0].get<DWORD>(), bad[1].get<DWORD>(), bad[2].get<DWORD>(), bad[3].get<DWORD>()});
  }
  return nand;
}

ULONGLONG MachineMilliseconds() {
  return platform::clock::MonotonicTicks() / platform::clock::kTicksPerMillisecond;
}

struct Registrar {
  Registrar() {
    RegisterDriveModel("qrx_nvme",
                       [](const ModelConfig& m) { return CreateNvmeDriveModel("qrx_nvme", m); });
    RegisterDriveModel("foreign_nvme", [](const ModelConfig& m) {
      return CreateNvmeDriveModel("foreign_nvme", m);
    });
  }
};
const Registrar registrar;

}  // namespace

// The machine's drive faults for one command, in the controller's terms.
// The LLF fault is a standing setting: it is brought up to date here too.
void ApplyMachineFaults(Controller& controller, Faults& faults, std::string deviceKey) {
  controller.SetCommandFaults([&controller, &faults, key = std::move(deviceKey)](
                                  Queue queue, const NvmeCommand& command) {
    const auto llf = faults.LlfFaultFor(key);
    LlfFault setting;
    if (llf)
      setting = {llf->neverFinish ? LlfFault::Kind::NeverFinish : LlfFault::Kind::FailWithCode,
                 llf->errorCode};
    controller.SetLlfFault(setting);
    const NvmeCommandFault fault = faults.OnNvmeCommand(key, queue == Queue::Io, command.opcode);
    switch (fault.kind) {
      case NvmeCommandFault::Kind::Status:
        return CommandFault{CommandFault::Kind::Status, static_cast<StatusType>(fault.sct),
                            fault.sc};
      case NvmeCommandFault::Kind::PowerLoss: return CommandFault{CommandFault::Kind::PowerLoss};
      case NvmeCommandFault::Kind::None: break;
    }
    return CommandFault{};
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
  if (lun != 0) return std::nullopt;
  return routes::HandleNvmeDisk(Port(), request);
}

std::unique_ptr<NvmeDriveModel> CreateNvmeDriveModel(const std::string& kind,
                                                     const ModelConfig& model) {
  ControllerConfig config = ConfigFromDescription(kind, model);
  if (config.family == nullptr) return nullptr;
  return std::make_unique<NvmeDriveModel>(std::make_unique<Controller>(std::move(config)), model);
}

void NvmeDriveModel::PowerCycle() {
  controller_->PowerCycle();
  (void)controller_->Save();
}

ControllerConfig ConfigFromDescription(const std::string& kind, const ModelConfig& model) {
  const json& d = model.description.is_object() ? model.description : json::object();
  ControllerConfig config;
  const std::string family =
      kind == "foreign_nvme" ? "foreign" : d.value("family", std::string("QC1200"));
  config.family = FindFamily(family);
  if (kind == "qrx_nvme" && config.family != nullptr && !config.family->vendorCommands)
    config.family = nullptr;
  config.serial = d.value("serial", config.serial);
  config.model = d.value("model", std::string());
  config.firmwareRevision = d.value("firmwareRevision", config.firmwareRevision);
  if (d.contains("capacityBytes"))
    config.capacityBlocks = d["capacityBytes"].get<ULONGLONG>() / 512;
  config.capacityBlocks = d.value("capacityBlocks", config.capacityBlocks);
  if (model.pciVendorId != 0) config.vendorId = model.pciVendorId;
  if (model.pciSubsystemVendorId != 0) config.subsystemVendorId = model.pciSubsystemVendorId;
  if (d.contains("identifyVendorId"))
    config.identifyVendorId = static_cast<WORD>(NumberOrHex(d["identifyVendorId"], 0));
  if (d.contains("deviceId")) config.deviceId = static_cast<WORD>(NumberOrHex(d["deviceId"], 0));
  config.edition = static_cast<BYTE>(d.value("edition", config.edition));
  config.dramLess = d.value("dramLess", config.family != nullptr ? !config.family->hasDram : true);
  if (d.contains("strap")) config.strapExtra = NumberOrHex(d["strap"], config.strapExtra);
  if (d.contains("firmwareFeatures"))
    config.firmwareFeatures = NumberOrHex(d["firmwareFeatures"], 0);
  config.bootsSpiCode = d.value("bootsSpiCode", config.bootsSpiCode);
  config.activation = ActivationFromText(d.value("activation", std::string()));
  config.nand = NandFromJson(d.value("nand", json::object()));
  config.stateFolder = model.stateFolder;
  config.clock = MachineMilliseconds;
  return config;
}

}  // namespace sim::nvme
