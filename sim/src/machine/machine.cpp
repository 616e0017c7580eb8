#include "sim/machine.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>

#include "machine_file.h"
#include "platform/clock.h"
#include "platform/machine_hooks.h"
#include "programs/inbox_programs.h"
#include "sim/drive_model.h"
#include "sim/faults.h"
#include "sim/os_facts.h"
#include "sim/pnp.h"
#include "sim/templates.h"
#include "sim/trace.h"
#include "topology_reader.h"
#include "tree/tree_builder.h"

namespace sim {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::mutex& BinderMutex() {
  static std::mutex mutex;
  return mutex;
}
EndpointBinder& Binder() {
  static EndpointBinder binder;
  return binder;
}

struct PowerState {
  ULONGLONG bootUtc = 0;
  DWORD cycles = 0;
};

fs::path PowerFile(const fs::path& folder) { return folder / "state" / "power.json"; }

PowerState ReadPowerState(const fs::path& folder) {
  PowerState state;
  std::ifstream in(PowerFile(folder));
  json document = json::parse(in, nullptr, false);
  if (document.is_object()) {
    state.bootUtc = document.value("boot_utc", 0ULL);
    state.cycles = document.value("power_cycles", 0u);
  }
  return state;
}

void WritePowerState(const fs::path& folder, const PowerState& state) {
  std::error_code ec;
  fs::create_directories(PowerFile(folder).parent_path(), ec);
  std::ofstream out(PowerFile(folder), std::ios::trunc);
  out << json{{"boot_utc", state.bootUtc}, {"power_cycles", state.cycles}}.dump(2) << '\n';
}

// A device that reboots itself leaves at once and comes back as a new
// instance (with everything under it) after awayMs.
void RestartDeviceByKey(Machine& machine, const std::string& key, DWORD awayMs) {
  DeviceTree& tree = machine.Devices();
  for (DWORD devInst : tree.PresentInOrder()) {
    const DevNode* node = tree.Find(devInst);
    if (node != nullptr && node->deviceKey == key) {
      ScheduleDeviceRestart(machine, devInst, 0, awayMs);
      return;
    }
  }
}

}  // namespace

void SetEndpointBinder(EndpointBinder binder) {
  std::lock_guard lock(BinderMutex());
  Binder() = std::move(binder);
}

struct Machine::Impl {
  fs::path folder;
  json description;
  Topology topology;
  DeviceTree tree;
  OsFacts os;
  std::unique_ptr<Trace> trace;
  Faults faults;
  std::map<std::string, std::unique_ptr<DriveModel>> models;
  std::recursive_mutex lock;
  PowerState power;
};

Machine::Machine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Machine::~Machine() {
  try {
    Save();
  } catch (...) {
    // A model that cannot save must not take the process down on exit.
  }
}

fs::path Machine::DefaultFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (dataHome != nullptr && *dataHome != '\0') {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home != nullptr ? home : "/tmp") / ".local" / "share";
  }
  return base / "flashwright" / "machines" / "default";
}

fs::path Machine::CurrentFolder() {
  const char* selected = std::getenv("FLASHWRIGHT_MACHINE");
  if (selected != nullptr && *selected != '\0') return fs::absolute(selected);
  return DefaultFolder();
}

std::unique_ptr<Machine> Machine::Open(const fs::path& folder, std::string* error) {
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  auto description = ReadMachineFile(folder / kMachineFileName, &reason);
  if (!description) return nullptr;
  auto topology = ReadTopology(*description, &reason);
  if (!topology) {
    reason = (folder / kMachineFileName).string() + ": " + reason;
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->folder = fs::absolute(folder);
  impl->description = std::move(*description);
  impl->topology = std::move(*topology);
  impl->os = ReadOsFacts(impl->description, impl->folder);
  impl->trace = std::make_unique<Trace>(impl->folder / "trace.jsonl");
  impl->faults.Load(impl->description.value("faults", json::array()),
                    impl->folder / kMachineFileName);
  BuildDeviceTree(impl->topology, impl->tree);
  std::error_code ec;
  for (const auto& [letter, host] : impl->os.drives) fs::create_directories(host, ec);
  InstallInboxPrograms(impl->os);
  impl->power = ReadPowerState(impl->folder);
  if (impl->power.bootUtc == 0) {
    impl->power.bootUtc = platform::clock::NowUtc();
    WritePowerState(impl->folder, impl->power);
  }

  std::unique_ptr<Machine> machine(new Machine(std::move(impl)));
  Impl& m = *machine->impl_;
  Machine* self = machine.get();
  auto configFor = [&](const std::string& key, const json& model, const std::wstring& service) {
    ModelConfig config;
    config.deviceKey = key;
    config.description = model;
    config.stateFolder = machine->StateFolder(key);
    config.service = service;
    config.restartDevice = [self, key](DWORD awayMs) { RestartDeviceByKey(*self, key, awayMs); };
    config.faults = &m.faults;
    return config;
  };
  auto addModel = [&](ModelConfig config) {
    if (!config.description.is_object() || !config.description.contains("kind")) return;
    const std::string key = config.deviceKey;
    if (auto created = CreateDriveModel(config.description["kind"].get<std::string>(), config)) {
      m.models[key] = std::move(created);
    }
  };
  for (const auto& controller : m.topology.controllers) {
    ModelConfig config = configFor(controller.key, controller.model, controller.service);
    config.pciVendorId = controller.vendorId;
    config.pciSubsystemVendorId = static_cast<WORD>(controller.subsystemId & 0xFFFF);
    for (const std::string& diskKey : controller.diskKeys) {
      const DiskInfo* disk = m.topology.FindDisk(diskKey);
      if (disk == nullptr || !disk->model.is_object()) continue;
      ModelConfig drive = configFor(disk->key, disk->model, controller.service);
      drive.lun = disk->lun;
      config.drives.push_back(std::move(drive));
    }
    addModel(std::move(config));
    for (const auto& device : controller.usbDevices)
      addModel(configFor(device.key, device.model, {}));
  }
  // Dropped devices are gone from the tree from the start.
  for (DWORD devInst : m.tree.PresentInOrder()) {
    DevNode* node = m.tree.Find(devInst);
    if (node != nullptr && m.faults.IsDropped(node->deviceKey)) node->present = false;
  }
  EndpointBinder binder;
  {
    std::lock_guard lock(BinderMutex());
    binder = Binder();
  }
  if (binder) binder(*machine);
  return machine;
}

std::unique_ptr<Machine> Machine::Create(const fs::path& folder, const std::string& templateName,
                                         bool overwrite, std::string* error) {
  std::string ignored;
  std::string& reason = error != nullptr ? *error : ignored;
  auto document = BuildTemplate(templateName);
  if (!document) {
    reason = "no template named \"" + templateName + "\"";
    return nullptr;
  }
  std::error_code ec;
  if (fs::exists(folder / kMachineFileName, ec) && !overwrite) {
    reason = folder.string() + " already holds a machine";
    return nullptr;
  }
  fs::create_directories(folder, ec);
  if (ec) {
    reason = "cannot create " + folder.string() + ": " + ec.message();
    return nullptr;
  }
  if (overwrite) {
    // A new machine starts with fresh state and an empty trace.
    fs::remove_all(folder / "state", ec);
    fs::remove(folder / "trace.jsonl", ec);
  }
  if (!WriteMachineFile(folder / kMachineFileName, *document, &reason)) return nullptr;
  return Open(folder, &reason);
}

bool Machine::EditDescription(const fs::path& folder, const std::function<void(json&)>& edit,
                              std::string* error) {
  return UpdateMachineFile(folder / kMachineFileName, edit, error);
}

Machine& Machine::Current() {
  platform::EnsureMachineLoaded();
  static std::once_flag once;
  static Machine* current = nullptr;  // lives until exit; never destroyed under static teardown
  std::call_once(once, [] {
    const fs::path folder = CurrentFolder();
    std::string error;
    std::unique_ptr<Machine> machine;
    std::error_code ec;
    if (!fs::exists(folder / kMachineFileName, ec)) {
      machine = Create(folder, "default", false, &error);
    } else {
      machine = Open(folder, &error);
    }
    if (!machine) {
      std::cerr << "flashwright: cannot load the machine in " << folder << ": " << error
                << "\nflashwright: running on an unsaved default machine\n";
      const fs::path scratch = fs::temp_directory_path() / "flashwright-fallback-machine";
      machine = Create(scratch, "default", true, &error);
    }
    current = machine.release();
  });
  return *current;
}

const fs::path& Machine::Folder() const { return impl_->folder; }
DeviceTree& Machine::Devices() { return impl_->tree; }
const OsFacts& Machine::Os() const { return impl_->os; }
Trace& Machine::GetTrace() { return *impl_->trace; }
Faults& Machine::GetFaults() { return impl_->faults; }
std::recursive_mutex& Machine::Lock() { return impl_->lock; }
const json& Machine::Description() const { return impl_->description; }
Topology& Machine::GetTopology() { return impl_->topology; }
const Topology& Machine::GetTopology() const { return impl_->topology; }
ULONGLONG Machine::BootUtc() const { return impl_->power.bootUtc; }
DWORD Machine::PowerCycleCount() const { return impl_->power.cycles; }

fs::path Machine::StateFolder(const std::string& deviceKey) const {
  fs::path folder = impl_->folder / "state" / deviceKey;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

DriveModel* Machine::Model(const std::string& deviceKey) {
  auto it = impl_->models.find(deviceKey);
  return it == impl_->models.end() ? nullptr : it->second.get();
}

void Machine::Save() {
  std::lock_guard lock(impl_->lock);
  for (auto& [key, model] : impl_->models) model->Save();
}

void Machine::PowerCycle() {
  std::lock_guard lock(impl_->lock);
  for (auto& [key, model] : impl_->models) model->PowerCycle();
  Save();
  impl_->power.bootUtc = platform::clock::NowUtc();
  ++impl_->power.cycles;
  WritePowerState(impl_->folder, impl_->power);
  impl_->trace->Event("power-cycle", {{"power_cycles", impl_->power.cycles}});
}

}  // namespace sim
