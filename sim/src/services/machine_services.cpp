// The simulated PC as the platform reaches it: the services the platform
// loads from this library (see platform/machine/services.h).
#include "platform/machine/services.h"

#include <mutex>
#include <string>

#include "common/json_util.h"
#include "hardware/machine_hardware.h"
#include "namespace/device_opener.h"
#include "os/object_names.h"
#include "programs/program_runner.h"
#include "scm/service_database.h"
#include "sim/api.h"
#include "sim/device_namespace.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "sim/pnp.h"
#include "sim/registry_hive.h"
#include "sim/trace.h"

namespace sim {
namespace {

class TreeSession final : public platform::machine::DeviceTreeSession {
 public:
  explicit TreeSession(Machine& machine) : machine_(machine), lock_(machine.Lock()) {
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

// "key: null is not text" for a field that is there but no text (null would
// read as no text, and a rule without a caption matches every box); empty
// when it is text or absent.
std::string NotText(const nlohmann::json& object, const char* key) {
  const auto value = object.find(key);
  if (value == object.end() || value->is_string()) return {};
  return std::string(key) + ": " + value->dump() + " is not text";
}

// machine.json "message_boxes", as the platform's answerer takes it; the
// platform judges the answer names.
platform::machine::MessageBoxAnswers ReadMessageBoxes(const nlohmann::json& machine) {
  platform::machine::MessageBoxAnswers answers;
  const auto setting = machine.find("message_boxes");
  if (setting == machine.end()) return answers;
  if (!setting->is_object()) {
    answers.error = "message_boxes: not an object";
    return answers;
  }
  const nlohmann::json rules = setting->value("answers", nlohmann::json::array());
  if (!rules.is_array()) {
    answers.error = "message_boxes.answers: not an array";
    return answers;
  }
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const nlohmann::json& rule = rules[i];
    if (!rule.is_object() || !rule.contains("answer") || !rule["answer"].is_string()) {
      answers.error = "message_boxes.answers[" + std::to_string(i) + "]: no \"answer\" text";
      return answers;
    }
    for (const char* part : {"caption", "text"}) {
      if (const std::string wrong = NotText(rule, part); !wrong.empty()) {
        answers.error = "message_boxes.answers[" + std::to_string(i) + "]." + wrong;
        return answers;
      }
    }
    answers.rules.push_back({json_util::WideText(rule, "caption"),
                             json_util::WideText(rule, "text"), rule["answer"].get<std::string>()});
  }
  if (const std::string wrong = NotText(*setting, "default"); !wrong.empty()) {
    answers.error = "message_boxes." + wrong;
    return answers;
  }
  answers.fallback = json_util::Text(*setting, "default");
  return answers;
}

// machine.json "user_actions": each a trigger (a debug text or a message
// number) and what the person does (a combo entry chosen, a button clicked).
platform::machine::UserActions ReadUserActions(const nlohmann::json& machine) {
  platform::machine::UserActions script;
  const auto setting = machine.find("user_actions");
  if (setting == machine.end()) return script;
  if (!setting->is_array()) {
    script.error = "user_actions: not an array";
    return script;
  }
  for (std::size_t i = 0; i < setting->size(); ++i) {
    const nlohmann::json& entry = (*setting)[i];
    const std::string name = "user_actions[" + std::to_string(i) + "]";
    if (!entry.is_object()) {
      script.error = name + ": not an object";
      return script;
    }
    platform::machine::UserAction action;
    const auto text = entry.find("after_debug_output");
    const auto message = entry.find("after_message");
    const bool byText =
        text != entry.end() && text->is_string() && !text->get<std::string>().empty();
    const bool byMessage = message != entry.end() && message->is_number_unsigned();
    if (byText == byMessage) {
      script.error =
          name + ": one of \"after_debug_output\" (a text) or \"after_message\" (a number)";
      return script;
    }
    if (byText) action.afterDebugText = json_util::WideText(entry, "after_debug_output");
    if (byMessage) action.afterMessage = message->get<UINT>();
    if (const auto choose = entry.find("choose"); choose != entry.end()) {
      if (!choose->is_object() || !choose->value("control", nlohmann::json()).is_number_integer() ||
          !choose->value("entry", nlohmann::json()).is_number_integer()) {
        script.error = name + ".choose: no \"control\" and \"entry\" numbers";
        return script;
      }
      action.comboId = (*choose)["control"].get<int>();
      action.comboEntry = (*choose)["entry"].get<int>();
    }
    if (const auto click = entry.find("click"); click != entry.end()) {
      if (!click->is_number_integer()) {
        script.error = name + ".click: not a number";
        return script;
      }
      action.buttonId = click->get<int>();
    }
    if (action.comboId == 0 && action.buttonId == 0) {
      script.error = name + ": neither \"choose\" nor \"click\"";
      return script;
    }
    script.actions.push_back(std::move(action));
  }
  return script;
}

class MachineServices final : public platform::machine::Services {
 public:
  [[nodiscard]] bool Open(std::string* error) override {
    return Machine::TryCurrent(error) != nullptr;
  }
  [[nodiscard]] const platform::machine::OsFacts& Os() override { return CurrentOsFacts(); }
  [[nodiscard]] platform::machine::ClockBase Clock() override { return Machine::Current().Clock(); }
  void SetClock(const platform::machine::ClockBase& base) override {
    Machine::Current().KeepClock(base);
  }
  [[nodiscard]] std::filesystem::path DebugCaptureFile() override {
    Machine& machine = Machine::Current();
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
    if (Trace* trace = CurrentRegistry().trace) {
      trace->RegistryEvent(std::string(operation), std::wstring(keyPath), std::wstring(valueName),
                           result);
    }
  }

  void RecordLibraryCall(std::string_view library, std::string_view function,
                         std::string_view arguments, int result) override {
    nlohmann::json fields;
    fields["library"] = std::string(library);
    fields["function"] = std::string(function);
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
    return ec ? std::filesystem::path() : bin;
  }
  void RecordEvent(std::string_view kind, std::string_view fields) override {
    nlohmann::json parsed = nlohmann::json::parse(fields, nullptr, false);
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

extern "C" SIM_API platform::machine::Services* FlashwrightMachineServices() {
  static sim::MachineServices services;
  return &services;
}
