#include "sim/machine.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>

#include "common/field_reader.h"
#include "machine_file.h"
#include "platform/clock.h"
#include "platform/machine/services.h"
#include "platform/machine_hooks.h"
#include "power_record.h"
#include "programs/inbox_programs.h"
#include "run_clock_scale.h"
#include "scm/service_database.h"
#include "services/person_settings.h"
#include "sim/drive_model.h"
#include "sim/faults.h"
#include "sim/os_facts.h"
#include "sim/pnp.h"
#include "sim/service_database.h"
#include "sim/templates.h"
#include "sim/trace.h"
#include "topology_reader.h"
#include "tree/tree_builder.h"
#include "win/base.h"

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

// The process's machine once loaded (Current), for the rest of the process.
std::atomic<Machine*> g_loadedCurrent{nullptr};
// Set by the machine's own tools, which work on a PC that is off.
std::atomic<bool> g_machineTool{false};

// Why a process may not run on the machine in `folder`: a PC that is off
// runs no program.
std::string PoweredOffRefusal(const fs::path& folder) {
  return folder.string() + ": the PC is off: no program runs on it (fwsim power-cycle " +
         folder.string() + " or fwsim logon " + folder.string() + " powers it on)";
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
  // Every drive model the description names, built on its first use.
  std::map<std::string, ModelConfig> modelConfigs;
  std::map<std::string, std::unique_ptr<DriveModel>> models;
  std::recursive_mutex lock;
  PowerRecord power;  // as loaded, and as this process changed it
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
  reason = RunClockScaleProblem();
  if (!reason.empty()) return nullptr;
  const fs::path file = fs::absolute(folder) / kMachineFileName;
  auto description = ReadMachineFile(file, &reason);
  if (!description) return nullptr;
  auto impl = std::make_unique<Impl>();
  impl->folder = fs::absolute(folder);
  impl->description = std::move(*description);
  std::string fault;
  auto fail = [&]() -> std::unique_ptr<Machine> {
    reason = file.string() + ": " + fault;
    return nullptr;
  };
  const json& format = impl->description.value("format", json(kMachineFormat));
  if (format != json(kMachineFormat)) {
    fault = "format: " + format.dump() + " is not " + std::to_string(kMachineFormat);
    return fail();
  }
  auto topology = ReadTopology(impl->description, &fault);
  if (!topology) return fail();
  impl->topology = std::move(*topology);
  impl->os = ReadOsFacts(impl->description, impl->folder, &fault);
  if (!fault.empty()) return fail();
  // The platform reads these only once the machine is loaded: a malformed
  // one is refused here, with the file, as every other field is.
  fault = PersonSettingsProblem(impl->description);
  if (!fault.empty()) return fail();
  if (!impl->faults.Load(impl->description.value("faults", json::array()), file, &fault))
    return fail();
  const auto rules = impl->faults.Rules();
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const std::string problem = FaultTargetProblem(rules[i], impl->topology);
    if (!problem.empty()) {
      fault = "faults[" + std::to_string(i) + "]: " + problem;
      return fail();
    }
  }
  FieldReader top(impl->description, {}, &fault);
  FieldReader trace = top.Child("trace");
  const ULONGLONG rotateBytes = trace.Number("rotate_bytes", Trace::kDefaultRotateBytes);
  if (trace.Ok() && rotateBytes == 0) trace.Fail("rotate_bytes", "is 0");
  (void)top.Number(kServiceStopMsField, 0, 0xFFFFFFFF);  // the service database reads it
  if (!fault.empty()) return fail();
  impl->trace = std::make_unique<Trace>(impl->folder / "trace.jsonl", rotateBytes);
  BuildDeviceTree(impl->topology, impl->tree);
  std::error_code ec;
  for (const auto& [letter, host] : impl->os.drives) fs::create_directories(host, ec);
  InstallInboxPrograms(impl->os);
  auto power = PowerFile(impl->folder).Read(&reason);
  if (!power) return nullptr;
  impl->power = *power;

  std::unique_ptr<Machine> machine(new Machine(std::move(impl)));
  Impl& m = *machine->impl_;
  Machine* self = machine.get();
  auto configFor = [&](const std::string& key, const json& model, const std::string& path,
                       const std::wstring& service) {
    ModelConfig config;
    config.deviceKey = key;
    config.description = model;
    config.descriptionPath = path;
    config.stateFolder = m.folder / "state" / key;
    config.service = service;
    config.restartDevice = [self, key](DWORD awayMs) { RestartDeviceByKey(*self, key, awayMs); };
    config.loseDevice = [self, key] { self->LoseDevice(key); };
    config.faults = &m.faults;
    return config;
  };
  auto addModel = [&](ModelConfig config) {
    if (!config.description.is_object()) return true;
    if (!CheckDriveModel(config, &fault)) return false;
    m.modelConfigs[config.deviceKey] = std::move(config);
    return true;
  };
  for (const auto& controller : m.topology.controllers) {
    ModelConfig config =
        configFor(controller.key, controller.model, controller.modelPath, controller.service);
    config.pciVendorId = controller.vendorId;
    config.pciSubsystemVendorId = static_cast<WORD>(controller.subsystemId & 0xFFFF);
    for (const std::string& diskKey : controller.diskKeys) {
      const DiskInfo* disk = m.topology.FindDisk(diskKey);
      if (disk == nullptr || !disk->model.is_object()) continue;
      ModelConfig drive = configFor(disk->key, disk->model, disk->modelPath, controller.service);
      drive.lun = disk->lun;
      config.drives.push_back(std::move(drive));
    }
    if (!addModel(std::move(config))) return fail();
    for (const auto& device : controller.usbDevices) {
      ModelConfig bridge = configFor(device.key, device.model, device.modelPath, {});
      bridge.usbSerial = device.serial;
      // The bridge chip runs on the bus's power: when the drive behind it
      // reboots, the bridge stays enumerated and only its disk leaves and
      // comes back.
      if (device.diskKey) {
        bridge.restartDevice = [self, disk = *device.diskKey](DWORD awayMs) {
          RestartDeviceByKey(*self, disk, awayMs);
        };
      }
      if (!addModel(std::move(bridge))) return fail();
    }
  }
  // Dropped devices, and devices that lost their power, are gone from the
  // tree from the start.
  for (DWORD devInst : m.tree.PresentInOrder()) {
    const DevNode* node = m.tree.Find(devInst);
    if (node != nullptr &&
        (m.faults.IsDropped(node->deviceKey) || machine->Unpowered(node->deviceKey))) {
      m.tree.Change(devInst)->present = false;
    }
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
  // Refused before the new machine is written, as Open would refuse it.
  reason = RunClockScaleProblem();
  if (!reason.empty()) return nullptr;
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

Machine* Machine::TryCurrent(std::string* error) {
  static std::once_flag once;
  static Machine* current = nullptr;  // lives until exit; never destroyed under static teardown
  static std::string failure;
  std::call_once(once, [] {
    const fs::path folder = CurrentFolder();
    std::unique_ptr<Machine> machine;
    std::error_code ec;
    if (!fs::exists(folder / kMachineFileName, ec)) {
      machine = Create(folder, "default", false, &failure);
    } else {
      machine = Open(folder, &failure);
    }
    // Refused before the process reaches a device or the registry.
    if (machine != nullptr && machine->PoweredOff() && !g_machineTool.load()) {
      failure = PoweredOffRefusal(machine->Folder());
      machine.reset();
    }
    current = machine.release();
    g_loadedCurrent.store(current);
  });
  if (current == nullptr && error != nullptr) *error = failure;
  return current;
}

void Machine::ActAsMachineTool() { g_machineTool.store(true); }

Machine& Machine::Current() {
  platform::EnsureMachineLoaded();
  std::string error;
  if (Machine* machine = TryCurrent(&error)) return *machine;
  // Only a caller inside the platform's own loading gets here: the loader
  // reports the same failure and stops the process.
  platform::machine::CannotLoad(error);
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
ULONGLONG Machine::BootUtc() const {
  const auto& clock = impl_->power.clock;
  return static_cast<ULONGLONG>(clock.boot + clock.wallOffset);
}
platform::machine::ClockBase Machine::Clock() const { return impl_->power.clock; }
DWORD Machine::PowerCycleCount() const { return impl_->power.cycles; }

fs::path Machine::StateFolder(const std::string& deviceKey) const {
  fs::path folder = impl_->folder / "state" / deviceKey;
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

DriveModel* Machine::Model(const std::string& deviceKey) {
  std::lock_guard lock(impl_->lock);
  if (auto built = impl_->models.find(deviceKey); built != impl_->models.end())
    return built->second.get();
  auto config = impl_->modelConfigs.find(deviceKey);
  if (config == impl_->modelConfigs.end()) return nullptr;
  (void)StateFolder(deviceKey);  // the model finds its folder there
  auto model =
      CreateDriveModel(config->second.description.value("kind", std::string()), config->second);
  DriveModel* created = model.get();
  if (created != nullptr) impl_->models[deviceKey] = std::move(model);
  return created;
}

std::vector<std::string> Machine::ModelKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, config] : impl_->modelConfigs) keys.push_back(key);
  return keys;
}

void Machine::Save() {
  std::lock_guard lock(impl_->lock);
  for (auto& [key, model] : impl_->models) model->Save();
}

void Machine::PowerCycle() {
  std::lock_guard lock(impl_->lock);
  const PowerSwitch powerSwitch(impl_->folder);
  CyclePower();
}

bool Machine::PowerOnIfOff() {
  std::lock_guard lock(impl_->lock);
  const PowerSwitch powerSwitch(impl_->folder);
  // As the PC is now, not as this process found it at its start: another
  // process may have powered it on since.
  const std::optional<PowerRecord> now = PowerFile(impl_->folder).Read(nullptr);
  if (now) impl_->power = *now;
  if (!impl_->power.off) return false;
  CyclePower();
  return true;
}

void Machine::CyclePower() {
  for (const std::string& key : ModelKeys()) {
    if (DriveModel* model = Model(key)) model->PowerCycle();
  }
  Save();
  scm::StopServicesAtPowerCycle(*this);
  // Devices that lost their power are back.
  for (const std::string& key : impl_->power.unpowered) {
    for (DWORD devInst = 1; devInst <= impl_->tree.Size(); ++devInst) {
      const DevNode* node = impl_->tree.Find(devInst);
      if (node != nullptr && IsKeyUnder(node->deviceKey, key) &&
          !impl_->faults.IsDropped(node->deviceKey)) {
        impl_->tree.Change(devInst)->present = true;
      }
    }
  }
  // The machine powers on now: its clock's boot moves here, for every process.
  (void)PowerFile(impl_->folder).Update([&](PowerRecord& record) {
    ++record.cycles;
    record.unpowered.clear();
    record.off = false;
    if (record.clock.host == 0) record.clock = platform::clock::Base();
    record.clock.boot = platform::clock::MachineTimeOf(record.clock);
    impl_->power = record;
  });
  // The process's clock follows its own machine: the loaded one, else the one
  // it would load (a process may name another folder after loading its own).
  const Machine* loaded = g_loadedCurrent.load();
  const fs::path& own = loaded != nullptr ? loaded->impl_->folder : CurrentFolder();
  if (impl_->folder == own) platform::clock::Adopt(impl_->power.clock);
  // "by_pid": the process that powered the PC on (the id it knows itself by,
  // as a process start names its starter), so that whoever asked for a power
  // cycle (a logon, a job) tells its own from one started by hand meanwhile.
  impl_->trace->Event("power-cycle",
                      {{"power_cycles", impl_->power.cycles}, {"by_pid", GetCurrentProcessId()}});
}

bool Machine::PowerOff(std::string* error) {
  std::lock_guard lock(impl_->lock);
  const PowerSwitch powerSwitch(impl_->folder);
  Save();
  if (!PowerFile(impl_->folder)
           .Update(
               [&](PowerRecord& record) {
                 record.off = true;
                 impl_->power = record;
               },
               error)) {
    return false;
  }
  impl_->trace->Event("power-off", {{"power_cycles", impl_->power.cycles}});
  return true;
}

bool Machine::PoweredOff() const { return impl_->power.off; }

bool Machine::Unpowered(std::string_view deviceKey) const {
  for (const std::string& key : impl_->power.unpowered) {
    if (IsKeyUnder(deviceKey, key)) return true;
  }
  return false;
}

void Machine::LoseDevice(const std::string& deviceKey) {
  std::lock_guard lock(impl_->lock);
  (void)PowerFile(impl_->folder).Update([&](PowerRecord& record) {
    record.unpowered.insert(deviceKey);
    impl_->power = record;
  });
  for (DWORD devInst : impl_->tree.PresentInOrder()) {
    const DevNode* node = impl_->tree.Find(devInst);
    if (node != nullptr && IsKeyUnder(node->deviceKey, deviceKey)) {
      impl_->tree.Change(devInst)->present = false;
    }
  }
  impl_->trace->Event("power-lost", {{"device", deviceKey}});
}

std::optional<platform::machine::ClockBase> Machine::ReadClock(const fs::path& folder,
                                                               std::string* error) {
  const std::optional<PowerRecord> record = PowerFile(folder).Read(error);
  if (!record) return std::nullopt;
  return record->clock;
}

void Machine::KeepClock(const platform::machine::ClockBase& base) {
  (void)PowerFile(impl_->folder).Update([&](PowerRecord& record) {
    // The power-on time is the machine's own: a process moves the anchor,
    // the scale and the wall clock.
    const LONGLONG boot = record.clock.host != 0 ? record.clock.boot : base.boot;
    record.clock = base;
    record.clock.boot = boot;
    impl_->power = record;
  });
}

}  // namespace sim
