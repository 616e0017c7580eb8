// The simulated PC as the platform reaches it: the services the platform
// loads from this library (see platform/machine/services.h).
#include "platform/machine/services.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "common/json_util.h"
#include "hardware/machine_hardware.h"
#include "namespace/device_opener.h"
#include "os/object_names.h"
#include "platform/text.h"
#include "programs/program_runner.h"
#include "scm/service_database.h"
#include "services/person_settings.h"
#include "sim/api.h"
#include "sim/device_namespace.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "sim/pnp.h"
#include "sim/registry_hive.h"
#include "sim/trace.h"
#include "winerror.h"

namespace sim {
namespace {

// The session holds the machine's lock for its whole lifetime, so every tree read it answers sees
// one consistent state. The lock is released when the session is destroyed. Because the mutex is
// recursive, machine calls made on the same thread while the session is open do not block.
class TreeSession final : public platform::machine::DeviceTreeSession {
 public:
  explicit TreeSession(Machine& machine) : machine_(machine), lock_(machine.Lock()) {
    // Due PnP events are applied once on opening with the flag false, whereas Reenumerate passes
    // true for the subtree asked for.
    ApplyDuePnpEvents(machine_, false, machine_.Devices().Root());
  }

  [[nodiscard]] DWORD Root() const override { return machine_.Devices().Root(); }
  [[nodiscard]] std::uint64_t Version() const override { return machine_.Devices().Version(); }
  [[nodiscard]] const platform::machine::DeviceNode* Node(DWORD devInst) const override {
    return machine_.Devices().Find(devInst);
  }
  [[nodiscard]] const platform::machine::DeviceNode* NodeByInstanceId(
      std::wstring_view instanceId) const override {
    return machine_.Devices().FindByInstanceId(instanceId);
  }
  void Reenumerate(DWORD subtreeRoot) override { ApplyDuePnpEvents(machine_, true, subtreeRoot); }
  [[nodiscard]] bool SetEnabled(DWORD devInst, bool enabled) override {
    return SetDeviceEnabled(machine_, devInst, enabled);
  }
  [[nodiscard]] DWORD PropertyChangeFlags(DWORD devInst) const override {
    return sim::PropertyChangeFlags(machine_, devInst);
  }

 private:
  Machine& machine_;
  std::unique_lock<std::recursive_mutex> lock_;
};

// The registry calls that change the hive (the trace names each call).
bool ChangesTheHive(std::string_view operation) {
  // Reads and enumerations are left out, so a power-cut fault can fire only after a call that
  // wrote the hive.
  return operation == "set" || operation == "create" || operation == "delete-value" ||
         operation == "delete-key" || operation == "delete-tree";
}

// A power cut the machine's faults asked for, right after a registry change:
// the PC is off (until the next power cycle) and the program ends where it
// stood, as it would with its power gone.
[[noreturn]] void CutThePower(std::string_view operation, std::wstring_view keyPath,
                              std::wstring_view valueName) {
  Machine& machine = Machine::Current();
  // The event is traced before the power goes, so the trace shows which change triggered the cut.
  machine.GetTrace().Event("power-cut", {{"after", std::string(operation)},
                                         {"key", platform::ToUtf8(keyPath)},
                                         {"value", platform::ToUtf8(valueName)}});
  std::string error;
  (void)machine.PowerOff(&error);
  // _exit skips stdio flushing and exit handlers, so every open stream is flushed first to keep
  // what the program wrote. The process then ends with code 0.
  std::fflush(nullptr);
  ::_exit(0);
}

class MachineServices final : public platform::machine::Services {
 public:
  [[nodiscard]] bool Open(std::string* error) override {
    // Succeeds only while a current machine exists; otherwise TryCurrent fills `error`.
    return Machine::TryCurrent(error) != nullptr;
  }
  [[nodiscard]] const platform::machine::OsFacts& Os() override { return CurrentOsFacts(); }
  [[nodiscard]] platform::machine::ClockBase Clock() override { return Machine::Current().Clock(); }
  void SetClock(const platform::machine::ClockBase& base) override {
    Machine::Current().KeepClock(base);
  }
  [[nodiscard]] std::filesystem::path DebugCaptureFile() override {
    Machine& machine = Machine::Current();
    // An empty path means no debug capture.
    return machine.Os().captureDebug ? machine.Folder() / "debug.log" : std::filesystem::path{};
  }

  [[nodiscard]] std::shared_ptr<platform::IoObject> OpenDevice(
      const platform::DeviceOpenRequest& request, DWORD* error) override {
    return OpenDeviceName(request, error);
  }
  [[nodiscard]] std::unique_ptr<platform::machine::DeviceTreeSession> OpenDeviceTree() override {
    return std::make_unique<TreeSession>(ServedMachine());
  }

  [[nodiscard]] std::shared_ptr<platform::machine::RegistryStore> Registry() override {
    return CurrentRegistry().hive;
  }
  void RecordRegistryEvent(std::string_view operation, std::wstring_view keyPath,
                           std::wstring_view valueName, LONG result) override {
    const RegistryBinding registry = CurrentRegistry();
    // The call is traced whatever its result, and before any power cut, so the cut follows the
    // change it reacts to.
    if (registry.trace != nullptr) {
      registry.trace->RegistryEvent(std::string(operation), std::wstring(keyPath),
                                    std::wstring(valueName), result);
    }
    // Only a successful hive-changing call is offered to the faults, and OnRegistryChange decides
    // whether this key's change cuts the power.
    if (result == ERROR_SUCCESS && registry.faults != nullptr && ChangesTheHive(operation) &&
        registry.faults->OnRegistryChange(keyPath)) {
      CutThePower(operation, keyPath, valueName);
    }
  }

  void RecordLibraryCall(std::string_view library, std::string_view function,
                         std::string_view arguments, int result) override {
    nlohmann::json fields;
    fields["library"] = std::string(library);
    fields["function"] = std::string(function);
    // Parsing does not throw: text that is not JSON, such as "abc", is kept as a plain string,
    // while "{\"a\":1}" becomes an object.
    fields["arguments"] = nlohmann::json::parse(arguments, nullptr, false);
    if (fields["arguments"].is_discarded()) fields["arguments"] = std::string(arguments);
    fields["result"] = result;
    Machine::Current().GetTrace().Event("library-call", std::move(fields));
  }

  [[nodiscard]] platform::machine::MessageBoxAnswers MessageBoxes() override {
    return ReadMessageBoxes(Machine::Current().Description());
  }

  [[nodiscard]] platform::machine::UserActions ScriptedUserActions() override {
    return ReadUserActions(Machine::Current().Description());
  }

  [[nodiscard]] platform::machine::Programs& ProgramRunner() override { return programs_; }

  [[nodiscard]] platform::machine::ServiceRecords& ServiceDatabase() override {
    return scm::ServedServiceDatabase();
  }
  [[nodiscard]] platform::machine::Hardware& MachineHardware() override {
    return hardware::ServedHardware();
  }
  void RecordDriverRequest(const DriverRequest& request) override {
    IoRequest io;
    using Op = DriverRequest::Op;
    // Any operation that is neither a read nor a write is traced as an ioctl.
    io.kind = request.op == Op::Read    ? IoRequest::Kind::Read
              : request.op == Op::Write ? IoRequest::Kind::Write
                                        : IoRequest::Kind::Ioctl;
    io.code = request.code;
    io.in = request.in;
    io.inSize = request.inSize;
    io.out = const_cast<void*>(request.out);
    io.outSize = request.outSize;
    IoResult result;
    result.ok = request.ok ? TRUE : FALSE;
    result.bytesReturned = request.returned;
    result.error = request.error;
    ServedMachine().GetTrace().DeviceRequest(std::string(request.device),
                                             std::wstring(request.path), io, result);
  }
  [[nodiscard]] bool PowerOff(std::string* error) override {
    return ServedMachine().PowerOff(error);
  }
  [[nodiscard]] std::filesystem::path RecycleBinFolder() override {
    const std::filesystem::path bin = ServedMachine().Folder() / "recycle_bin";
    std::error_code ec;
    std::filesystem::create_directories(bin, ec);
    // create_directories also succeeds when the folder already exists; a failure gives an empty
    // path.
    return ec ? std::filesystem::path() : bin;
  }
  void RecordEvent(std::string_view kind, std::string_view fields) override {
    nlohmann::json parsed = nlohmann::json::parse(fields, nullptr, false);
    // Malformed or non-object fields become an empty object, so the event is still recorded under
    // its kind.
    if (!parsed.is_object()) parsed = nlohmann::json::object();
    ServedMachine().GetTrace().Event(std::string(kind), std::move(parsed));
  }
  [[nodiscard]] std::unique_ptr<platform::machine::ObjectNameClaim> ClaimObjectName(
      std::wstring_view name, bool* heldElsewhere, std::string* error) override {
    return sim::ClaimObjectName(ServedMachine().Folder(), name, heldElsewhere, error);
  }

 private:
  MachinePrograms programs_;
};

}  // namespace
}  // namespace sim

// The unmangled C name lets the platform look this function up in the library. The static gives
// one services object per process.
extern "C" SIM_API platform::machine::Services* FlashwrightMachineServices() {
  static sim::MachineServices services;
  return &services;
}
