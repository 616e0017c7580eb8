// fwsim inject: writes a fault into machine.json.
#include <iostream>

#include <map>

#include "commands.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace fwsim {
namespace {

constexpr const char* kHelp = R"(fwsim inject DIR FAULT
  Adds a fault to the machine's machine.json; every program that uses the
  machine afterwards meets it. FAULT is one of:

  --fail-nth N --code 0xCODE --error ERR [--nvme-opcode 0xOP] [--scsi-opcode 0xOP] [--device KEY]
      The Nth request (counted from 1 in each process) with that control code
      fails with Windows error ERR. With an opcode, only requests whose NVMe
      command or SCSI CDB has that opcode count; with --device, only requests
      to that device (its name in the trace).
  --drop KEY
      The device with that key (a controller such as nvme1, or a disk) and
      everything under it are gone: not present, their handles fail.
  --open-fail PATH --error ERR
      The next open of PATH (e.g. \\.\PhysicalDrive1) fails once with ERR.
  --clear
      Removes every fault.

Example: fwsim inject ~/m --fail-nth 2 --code 0x2DD3C0 --error 31
)";

}  // namespace

int Inject(const Args& args) {
  if (WantsHelp(args)) {
    std::cout << kHelp;
    return kOk;
  }
  std::string dir;
  nlohmann::json entry;
  bool clear = false;
  auto needValue = [&](std::size_t& i) -> const std::string* {
    if (i + 1 >= args.size()) return nullptr;
    return &args[++i];
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    static const std::map<std::string, std::pair<const char*, const char*>> options = {
        {"--fail-nth", {"nth", "fail_nth"}},  {"--code", {"code", nullptr}},
        {"--error", {"error", nullptr}},      {"--nvme-opcode", {"nvme_opcode", nullptr}},
        {"--scsi-opcode", {"scsi_opcode", nullptr}}, {"--device", {"device", nullptr}},
        {"--drop", {"device", "drop"}},       {"--open-fail", {"path", "open_fail"}},
    };
    if (arg == "--clear") {
      clear = true;
    } else if (auto option = options.find(arg); option != options.end()) {
      const std::string* value = needValue(i);
      if (value == nullptr) return UsageError("inject", arg + " needs a value");
      entry[option->second.first] = *value;
      if (option->second.second != nullptr) {
        if (entry.contains("kind")) return UsageError("inject", "give one fault at a time");
        entry["kind"] = option->second.second;
      }
    } else if (arg.starts_with("-")) {
      return UsageError("inject", "unknown option " + arg);
    } else if (dir.empty()) {
      dir = arg;
    } else {
      return UsageError("inject", "takes one machine folder");
    }
  }
  if (dir.empty()) return UsageError("inject", "which machine? (fwsim inject DIR FAULT)");
  if (clear == entry.contains("kind")) {
    return UsageError("inject", "give one fault (--fail-nth, --drop, --open-fail) or --clear");
  }
  std::string error;
  if (!clear && !sim::FaultRule::FromJson(entry, &error)) return UsageError("inject", error);
  const auto folder = MachineFolder(dir);
  const bool written = sim::Machine::EditDescription(
      folder,
      [&](nlohmann::json& machine) {
        if (clear || !machine.contains("faults")) machine["faults"] = nlohmann::json::array();
        if (!clear) machine["faults"].push_back(sim::FaultRule::FromJson(entry, nullptr)->ToJson());
      },
      &error);
  if (!written) {
    std::cerr << "fwsim inject: " << error << "\n";
    return kFailed;
  }
  std::cout << (clear ? "Cleared the faults of " : "Added the fault to ") << folder.string()
            << "/machine.json\n";
  return kOk;
}

}  // namespace fwsim
