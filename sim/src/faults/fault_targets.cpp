// What a fault names must be on the machine: the device it matches, or for
// a drive fault without a device at least one drive it can reach, of the
// kind the fault needs.
#include <set>

#include "sim/faults.h"
#include "sim/topology.h"

namespace sim {
namespace {

struct Targets {
  std::set<std::string> requestDevices;  // endpoint names in the trace
  std::set<std::string> deviceKeys;      // device keys a drop can name
  std::set<std::string> nvmeDrives;      // models holding an NVMe controller
  std::set<std::string> windowsDrives;   // NVMe drives a Windows firmware request reaches
  std::set<std::string> makerDrives;     // drives of the maker's families (LLF jobs)
  std::set<std::string> spiDrives;       // the maker's drives (registers, SPI NOR): NVMe and SATA
  std::set<std::string> hostIoDrives;    // drives with SMART counters: NVMe and SATA
  std::set<std::string> adapters;        // controllers and disks: their adapter's limits
};

std::string KindOf(const nlohmann::json& model) {
  return model.is_object() ? model.value("kind", std::string()) : std::string();
}

void AddDrive(Targets& targets, const std::string& key, const std::string& kind, bool windows) {
  if (kind == "qrx_sata") {
    targets.hostIoDrives.insert(key);
    targets.spiDrives.insert(key);
  }
  const bool maker = kind == "qrx_nvme";
  if (!maker && kind != "foreign_nvme") return;
  targets.hostIoDrives.insert(key);
  targets.nvmeDrives.insert(key);
  if (windows) targets.windowsDrives.insert(key);
  if (maker) {
    targets.makerDrives.insert(key);
    targets.spiDrives.insert(key);
  }
}

Targets TargetsOf(const Topology& topology) {
  Targets targets;
  for (const ControllerInfo& c : topology.controllers) {
    targets.requestDevices.insert(c.key);
    targets.deviceKeys.insert(c.key);
    targets.adapters.insert(c.key);
    AddDrive(targets, c.key, KindOf(c.model), true);
    if (c.kind == ControllerKind::UsbHost) targets.requestDevices.insert(c.key + ".hub");
    for (const UsbDeviceInfo& device : c.usbDevices) {
      targets.deviceKeys.insert(device.key);
      // Every bridge model carries one of the maker's drives.
      if (device.model.is_object()) {
        targets.nvmeDrives.insert(device.key);
        targets.makerDrives.insert(device.key);
        targets.spiDrives.insert(device.key);
        targets.hostIoDrives.insert(device.key);
      }
    }
  }
  for (const DiskInfo& disk : topology.disks) {
    targets.requestDevices.insert(disk.key);
    targets.deviceKeys.insert(disk.key);
    targets.adapters.insert(disk.key);
    AddDrive(targets, disk.key, KindOf(disk.model), true);
  }
  for (const VolumeInfo& volume : topology.volumes) {
    targets.deviceKeys.insert(volume.key);
    targets.requestDevices.insert(volume.letter != 0 ? std::string("volume ") +
                                                           static_cast<char>(volume.letter) + ":"
                                                     : volume.key);
  }
  return targets;
}

// Empty when `device` is one of `allowed`, or empty itself while some are.
std::string Reach(const std::string& device, const std::set<std::string>& allowed,
                  const std::string& what) {
  if (device.empty()) return allowed.empty() ? "the machine has no " + what : std::string();
  if (allowed.count(device) != 0) return {};
  std::string list;
  for (const std::string& key : allowed) list += (list.empty() ? "" : ", ") + key;
  return "the machine has no " + what + " \"" + device + "\"" +
         (list.empty() ? std::string() : " (it has " + list + ")");
}

}  // namespace

std::string FaultTargetProblem(const FaultRule& rule, const Topology& topology) {
  const Targets targets = TargetsOf(topology);
  switch (rule.kind) {
    case FaultRule::Kind::FailNth:
      return rule.device.empty() ? std::string()
                                 : Reach(rule.device, targets.requestDevices, "device");
    case FaultRule::Kind::Drop:
    case FaultRule::Kind::NeedReboot: return Reach(rule.device, targets.deviceKeys, "device");
    case FaultRule::Kind::OpenFail:
    case FaultRule::Kind::RegistryPowerCut: return {};
    case FaultRule::Kind::NvmeStatus:
    case FaultRule::Kind::DownloadPowerLoss:
      return Reach(rule.device, targets.nvmeDrives, "NVMe drive");
    case FaultRule::Kind::FirmwareInfoMoreData:
    case FaultRule::Kind::FirmwareReturnCode:
      return Reach(rule.device, targets.windowsDrives, "NVMe drive on a Windows firmware route");
    case FaultRule::Kind::LlfFault:
      return Reach(rule.device, targets.makerDrives, "drive with LLF jobs");
    case FaultRule::Kind::WeakSpiProgram:
    case FaultRule::Kind::StuckRegisterBits:
      return Reach(rule.device, targets.spiDrives, "maker's drive with registers and an SPI NOR");
    case FaultRule::Kind::BackgroundIo:
      return Reach(rule.device, targets.hostIoDrives, "drive with SMART counters");
    case FaultRule::Kind::ZeroMaxTransfer:
      return Reach(rule.device, targets.adapters, "controller or disk");
  }
  return {};
}

}  // namespace sim
