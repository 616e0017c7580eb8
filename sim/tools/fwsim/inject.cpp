// fwsim inject: writes a fault into machine.json. Each option sets one field
// of the entry (or its kind); the faults code checks the entry and writes it
// in its own form, so the names and rules live there only.
#include <iostream>
#include <span>

#include "commands.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace fwsim {
namespace {

namespace names = sim::fault_json;

// Printed on stdout for --help.
constexpr const char* kHelp = R"(fwsim inject DIR FAULT
  Adds a fault to the machine's machine.json; every program that uses the
  machine afterwards meets it. Numbers are decimal or 0x hex. FAULT is one of:

  Faults of the Windows side:
  --fail-nth N --code 0xCODE --error ERR [--nvme-opcode 0xOP] [--scsi-opcode 0xOP] [--device NAME]
      The Nth request (counted from 1 in each process) with that control code
      fails with Windows error ERR. With an opcode, only requests whose NVMe
      command or SCSI CDB has that opcode count; with --device, only requests
      to that device (its name in the trace).
  --drop KEY
      The device with that key (a controller such as nvme1, or a disk) and
      everything under it are gone: not present, their handles fail.
  --open-fail PATH --error ERR
      The next open of PATH (e.g. \\.\PhysicalDrive1) fails once with ERR.
  --need-reboot KEY
      Enabling or disabling the device with that key through the class
      installer reports that Windows must restart first (DI_NEEDREBOOT).
  --zero-max-transfer KEY
      The adapter of the device with that key (a controller, or a disk), and
      of every disk under it, reports a maximum transfer length of 0.

  Faults of a drive (--device KEY picks the drive by its key in machine.json:
  nvme1, rst0.disk1, or the bridge's key such as usb0.port2 for the SSD
  behind a USB bridge; without it every drive has the fault):
  --nvme-status 0xOP --sct T --sc C [--queue admin|io] [--nth N] [--device KEY]
      The drive completes NVMe commands with opcode OP on the admin queue
      (or the I/O queue) with status code type T (0-7) and status code C
      (0-255) instead of running them. Without --nth every such command
      fails; with it only the Nth. Example: --nvme-status 0x10 --sct 1 --sc 0x07
      fails every Firmware Commit with "invalid firmware image".
  --firmware-info-more-data [--nth N] [--device KEY]
      The Nth (default first) request for the firmware slots' information
      fails with ERROR_MORE_DATA and the size it needs, as some drivers do.
  --llf-never-finish [--device KEY]
  --llf-error 0xCODE [--device KEY]
      The drive's low-level format jobs never finish, or fail half way with
      that error code.
  --download-power-loss [--nth N] [--nvme-opcode 0xOP] [--device KEY]
      The power is lost during the Nth (default first) Firmware Image
      Download: the command is aborted and the image downloaded so far is gone.
      With --nvme-opcode, during the Nth admin command of opcode OP instead
      (0xFB: the maker's vendor write, as in an SPI download): it does not run.
  --background-io N [--lasts M] [--device KEY]
      Another program reads and writes the drive: before each command the
      drive runs, N reads and N writes of 4 KiB reach it and move its SMART
      traffic counters (NVMe and SATA drives). With --lasts only before its
      first M commands (counted in each process).
  --weak-spi-program [--nth N] [--nvme-opcode 0xOP] [--device KEY]
      The Nth (default first; 0 every) SPI program from controller RAM leaves
      the first NOR byte it wrote with its lowest bit flipped, so the host's
      compare of the image fails. With --nvme-opcode 0xFB, the Nth vendor
      write does so with the first byte it wrote.
  --stuck-register-bits 0xADDRESS --mask 0xBITS [--device KEY]
      The bits BITS of the controller register at ADDRESS (a word address)
      read 0 whatever the host writes there.

  --clear
      Removes every fault.

Exit codes: 0 written; 1 the machine cannot be loaded or edited, or it does
not have the device or drive the fault names; 2 usage error, or a folder
without a machine.
Examples: fwsim inject ~/m --fail-nth 2 --code 0x2DD3C0 --error 31
          fwsim inject ~/m --nvme-status 0x06 --sct 0 --sc 0x06 --device usb0.port2
)";

// One option: the entry field it sets (nullptr: none) and the fault kind it
// starts (nullptr: a detail of a fault another option starts). An option
// without a value sets its field to true.
struct Option {
  const char* flag;
  // The entry field the option's value goes into, as the raw string. FaultRule::FromJson parses
  // numbers later.
  const char* field;
  // The fault kind this option starts, written as the entry's kind.
  const char* kind;
  // When false, the flag alone sets its field to true.
  bool takesValue = true;
};

// Several options share a field. --nvme-status and --nvme-opcode both set the NVMe opcode, and
// --drop and --device both set the device, so giving both of a pair is refused as a repeat.
// FaultOptionList follows this order.
constexpr Option kOptions[] = {
    {"--fail-nth", names::kNth, names::kFailNth},
    {"--drop", names::kDevice, names::kDrop},
    {"--open-fail", names::kPath, names::kOpenFail},
    {"--nvme-status", names::kNvmeOpcode, names::kNvmeStatus},
    {"--firmware-info-more-data", nullptr, names::kFirmwareInfoMoreData, false},
    {"--llf-never-finish", names::kNeverFinish, names::kLlfFault, false},
    {"--llf-error", names::kErrorCode, names::kLlfFault},
    {"--download-power-loss", nullptr, names::kDownloadPowerLoss, false},
    {"--background-io", names::kIoPerCommand, names::kBackgroundIo},
    {"--need-reboot", names::kDevice, names::kNeedReboot},
    {"--zero-max-transfer", names::kDevice, names::kZeroMaxTransfer},
    {"--weak-spi-program", nullptr, names::kWeakSpiProgram, false},
    {"--stuck-register-bits", names::kAddress, names::kStuckRegisterBits},
    {"--mask", names::kMask, nullptr},
    {"--code", names::kCode, nullptr},
    {"--error", names::kError, nullptr},
    {"--nvme-opcode", names::kNvmeOpcode, nullptr},
    {"--scsi-opcode", names::kScsiOpcode, nullptr},
    {"--device", names::kDevice, nullptr},
    {"--queue", names::kQueue, nullptr},
    {"--sct", names::kSct, nullptr},
    {"--sc", names::kSc, nullptr},
    {"--nth", names::kNth, nullptr},
    {"--lasts", names::kLasts, nullptr},
};

// An exact match on the flag, or nullptr for an unknown one.
const Option* FindOption(const std::string& flag) {
  for (const Option& option : kOptions) {
    if (flag == option.flag) return &option;
  }
  return nullptr;
}

// The comma-separated flags that start a fault, shown in the usage error.
std::string FaultOptionList() {
  std::string list;
  for (const Option& option : kOptions) {
    if (option.kind != nullptr) list += std::string(list.empty() ? "" : ", ") + option.flag;
  }
  return list;
}

// The option that set a field the written entry does not have: an option
// that does not belong to this kind of fault (e.g. --sct with --drop).
const char* UnusedOption(std::span<const Option* const> given, const nlohmann::json& written) {
  // Returns the first given option whose field is missing from the entry as the rule wrote it
  // back.
  for (const Option* option : given) {
    if (option->field != nullptr && !written.contains(option->field)) return option->flag;
  }
  return nullptr;
}

}  // namespace

int Inject(const Args& args) {
  // --help anywhere prints the help, even among other options.
  if (WantsHelp(args)) {
    std::cout << kHelp;
    return kOk;
  }
  std::string dir;
  nlohmann::json entry = nlohmann::json::object();
  std::vector<const Option*> given;
  bool clear = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const Option* option = FindOption(arg);
    // --clear is not in kOptions, so it is tested by name first.
    if (arg == "--clear") {
      clear = true;
    } else if (option != nullptr) {
      if (option->kind != nullptr) {
        // Two options of one kind (--llf-never-finish --llf-error) are left to the check below.
        if (entry.contains(names::kKind) && entry[names::kKind] != option->kind) {
          // A second option starting a different kind is refused. The same kind again is accepted.
          return UsageError("inject", "give one fault at a time");
        }
        entry[names::kKind] = option->kind;
      }
      // Options without a field only set the kind and are not recorded in `given`.
      if (option->field == nullptr) continue;
      // The same field twice is refused, even through two different options that share it.
      if (entry.contains(option->field))
        return UsageError("inject", arg + " repeats a value given before");
      if (option->takesValue) {
        if (i + 1 >= args.size()) return UsageError("inject", arg + " needs a value");
        // The next word is taken as the value, whatever it looks like, and the loop skips it.
        entry[option->field] = args[++i];
      } else {
        entry[option->field] = true;
      }
      given.push_back(option);
    } else if (arg.starts_with("-")) {
      // Anything starting with '-' that is not an option is refused before it could be taken as
      // the folder.
      return UsageError("inject", "unknown option " + arg);
    } else if (dir.empty()) {
      // The first plain word is the machine folder, and a second one is refused.
      dir = arg;
    } else {
      return UsageError("inject", "takes one machine folder");
    }
  }
  if (dir.empty()) return UsageError("inject", "which machine? (fwsim inject DIR FAULT)");
  // Either --clear or exactly one fault: both at once, or neither, is a usage error.
  if (clear == entry.contains(names::kKind)) {
    return UsageError("inject", "give one fault (" + FaultOptionList() + ") or --clear");
  }
  nlohmann::json written;
  if (!clear) {
    std::string error;
    const auto rule = sim::FaultRule::FromJson(entry, &error);
    // FromJson's complaint about the entry becomes a usage error, before any machine is opened.
    if (!rule) return UsageError("inject", error);
    // The rule writes itself back in its own form, and that form is what goes into machine.json.
    written = rule->ToJson();
    // An option whose field did not survive the round trip does not belong to this kind of fault,
    // for example --sct with --drop.
    if (const char* unused = UnusedOption(given, written)) {
      return UsageError("inject", std::string(unused) + " does not apply to a " +
                                      entry[names::kKind].get<std::string>() + " fault");
    }
  }
  // The machine must load, and have what the fault names.
  int refused = kOk;
  // The machine is opened only after every usage check has passed.
  const auto loaded = OpenMachine("inject", dir, &refused);
  if (!loaded) return refused;
  const auto& folder = loaded->Folder();
  std::string error;
  if (!clear) {
    // written came from a valid rule, so parsing it again is assumed to succeed. A non-empty
    // problem means the machine lacks the device or drive named.
    const std::string problem =
        sim::FaultTargetProblem(*sim::FaultRule::FromJson(written, nullptr), loaded->GetTopology());
    if (!problem.empty()) {
      std::cerr << "fwsim inject: " << problem << "\n";
      return kFailed;
    }
  }
  const bool edited = sim::Machine::EditDescription(
      folder,
      [&](nlohmann::json& machine) {
        // --clear replaces the list with an empty array. Adding creates the array when absent and
        // appends, keeping earlier faults.
        if (clear || !machine.contains("faults")) machine["faults"] = nlohmann::json::array();
        if (!clear) machine["faults"].push_back(written);
      },
      &error);
  // A failed edit prints the reason and returns kFailed.
  if (!edited) {
    std::cerr << "fwsim inject: " << error << "\n";
    return kFailed;
  }
  // Reports which machine.json was changed, and how.
  std::cout << (clear ? "Cleared the faults of " : "Added the fault to ") << folder.string()
            << "/machine.json\n";
  return kOk;
}

}  // namespace fwsim
