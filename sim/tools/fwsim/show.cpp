// fwsim show: a readable listing of a machine.
#include <algorithm>
#include <functional>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "commands.h"
#include "platform/clock_scale.h"
#include "platform/text.h"
#include "show_sections.h"
#include "sim/device_tree.h"
#include "sim/drive_model.h"
#include "sim/faults.h"
#include "sim/linux_nodes.h"
#include "sim/machine.h"
#include "sim/os_facts.h"
#include "sim/trace.h"

namespace fwsim {
namespace {

namespace fs = std::filesystem;

// Converts wide Windows text to UTF-8 for std::cout.
std::string U8(std::wstring_view text) { return platform::ToUtf8(text); }

// Pads to at least `digits` hex digits in uppercase and never truncates, so Hex(0x409, 4) gives
// "0x0409" and Hex(0x12345, 4) gives "0x12345".
std::string Hex(unsigned long long value, int digits) {
  std::ostringstream out;
  out << "0x" << std::uppercase << std::hex << std::setw(digits) << std::setfill('0') << value;
  return out.str();
}

// Uses decimal units with one decimal place. For example, 500107862016 bytes prints "500.1 GB".
// Anything under 10^9 bytes is shown in MB, so 512 bytes prints "0.0 MB".
std::string Size(unsigned long long bytes) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1);
  if (bytes >= 1000ULL * 1000 * 1000)
    out << bytes / 1e9 << " GB";
  else
    out << bytes / 1e6 << " MB";
  return out.str();
}

// An ACPI signature is stored with its first character in the lowest byte. The loop takes bytes
// from least to most significant, so the text comes out in reading order, such as "MCFG".
std::string Signature(DWORD signature) {
  std::string text;
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>((signature >> (8 * i)) & 0xFF));
  return text;
}

void ShowOs(const sim::OsFacts& os) {
  std::cout << "Windows " << os.major << "." << os.minor << " build " << os.build
            << (os.productType == 1 ? " workstation" : " server") << ", "
            << (os.os64Bit ? "64-bit" : "32-bit") << "; the program runs as "
            << (os.wow64Process ? "a 32-bit process (WOW64)" : "a native process") << "\n"
            << "UI language " << Hex(os.uiLanguage, 4) << ", ANSI code page " << os.ansiCodePage
            << ", computer " << U8(os.computerName) << "\n"
            << "Program: " << U8(os.programFolder + os.programFile) << "\n"
            << "System directory: " << U8(os.systemDirectory) << "\n";
  for (const auto& [letter, host] : os.drives) {
    std::cout << "Drive " << static_cast<char>(letter) << ": -> " << host.string() << "\n";
  }
  // The scale the machine's processes of this run take, which
  // FLASHWRIGHT_CLOCK_SCALE may set apart from machine.json's.
  const double setting = os.clockScale.value_or(1.0);
  // ScaleOfRun may override the machine.json setting, and the override is named only when the two
  // values differ.
  const double scale = platform::clock::ScaleOfRun(setting);
  std::cout << "Clock: scale " << scale;
  if (scale != setting) std::cout << " (FLASHWRIGHT_CLOCK_SCALE; machine.json: " << setting << ")";
  std::cout << ", time-zone bias " << os.timeZoneBias << " min"
            << (os.captureDebug ? ", debug output captured to debug.log" : "") << "\n";
  for (const auto& adapter : os.adapters) {
    std::cout << "Network: " << U8(adapter.friendlyName) << " (" << U8(adapter.description)
              << ") MAC ";
    for (std::size_t i = 0; i < adapter.mac.size(); ++i) {
      // substr(2) drops the "0x", so each byte prints as exactly two uppercase digits, such as
      // 0x5D giving "5D", and the bytes are joined with dashes.
      std::cout << (i ? "-" : "") << Hex(adapter.mac[i], 2).substr(2);
    }
    std::cout << "\n";
  }
  std::cout << "ACPI tables:";
  if (os.acpiTables.empty()) std::cout << " none";
  for (const auto& table : os.acpiTables) {
    std::cout << " " << Signature(table.signature) << " (" << table.bytes.size() << " bytes";
    // In MCFG, the first allocation's base address is an 8-byte little-endian field at offset 44,
    // so at least 52 bytes are required. The loop runs from byte 51 down to byte 44, leaving byte
    // 44 as the least significant.
    if (Signature(table.signature) == "MCFG" && table.bytes.size() >= 52) {
      unsigned long long base = 0;
      for (int i = 7; i >= 0; --i) base = (base << 8) | table.bytes[44 + i];
      std::cout << ", ECAM base " << Hex(base, 8);
    }
    std::cout << ")";
  }
  std::cout << "\n";
}

// Walks the tree depth-first from the root, indenting 2 + 2 * depth spaces. The walker is a
// std::function because a lambda cannot otherwise call itself.
void ShowTree(sim::Machine& machine) {
  sim::DeviceTree& tree = machine.Devices();
  std::cout << "\nDevice tree (instance IDs, as the device manager lists them):\n";
  std::function<void(DWORD, int)> visit = [&](DWORD devInst, int depth) {
    const sim::DevNode* node = tree.Find(devInst);
    // An ID that Find does not know is skipped, together with everything below it, rather than
    // stopping the listing.
    if (node == nullptr) return;
    std::cout << std::string(2 + 2 * depth, ' ') << U8(node->instanceId);
    auto desc = node->properties.find(0);  // device description
    if (desc != node->properties.end() && !desc->second.strings.empty()) {
      std::cout << "  \"" << U8(desc->second.strings[0]) << "\"";
    }
    // Only the first string of property 4 is printed, as the service name.
    auto service = node->properties.find(4);
    if (service != node->properties.end() && !service->second.strings.empty()) {
      std::cout << "  service " << U8(service->second.strings[0]);
    }
    if (!node->deviceKey.empty()) std::cout << "  [" << node->deviceKey << "]";
    if (!node->present) std::cout << "  (not present)";
    if (node->disabled) std::cout << "  (disabled)";
    std::cout << "\n";
    for (DWORD child : node->children) visit(child, depth + 1);
  };
  visit(tree.Root(), 0);
}

// Disk sizes count 512 bytes per sector.
void ShowStorage(sim::Machine& machine) {
  const sim::Topology& topology = machine.GetTopology();
  std::cout << "\nControllers:\n";
  for (const auto& c : topology.controllers) {
    std::cout << "  " << c.key << "  " << Hex(c.vendorId, 4) << ":" << Hex(c.deviceId, 4)
              << "  bus " << c.bus << " device " << c.device << " function " << c.function
              << "  service " << U8(c.service);
    // A controller without a model object in its JSON gets no model text. When the named kind has
    // no built-in model, the listing says the drive gives generic answers.
    if (c.model.is_object()) {
      std::cout << "  model " << c.model.value("kind", "?")
                << (machine.Model(c.key) ? "" : " (no such model built in: generic answers)");
    }
    std::cout << "\n    storage port " << U8(c.interfacePath) << "\n";
  }
  std::cout << "\nDisks:\n";
  for (const auto& d : topology.disks) {
    std::cout << "  Disk " << d.number << "  " << d.product << "  " << Size(d.sectors * 512)
              << "  on " << d.ownerKey << (d.system ? "  (system disk)" : "") << "\n"
              << "    " << U8(d.interfacePath) << "\n";
    for (const auto& p : d.partitions) {
      std::cout << "    partition " << p.number << " at " << p.offset << ", " << Size(p.size);
      for (const auto& v : topology.volumes) {
        // A partition can carry several letters. Volumes with letter 0 have none and add nothing.
        if (v.diskNumber == d.number && v.partitionNumber == p.number && v.letter != 0) {
          std::cout << "  " << static_cast<char>(v.letter) << ":";
        }
      }
      std::cout << "\n";
    }
  }
  std::cout << "\nVolumes:\n";
  for (const auto& v : topology.volumes) {
    // A volume without a drive letter is shown as "--".
    std::cout << "  " << (v.letter ? std::string(1, static_cast<char>(v.letter)) + ":" : "--")
              << "  disk " << v.diskNumber << " partition " << v.partitionNumber << "  "
              << U8(v.interfacePath) << "\n";
  }
}

// The nodes `fwsim exec` gives Linux tools.
void ShowLinuxNodes(sim::Machine& machine) {
  std::cout << "\nDevice nodes for Linux tools (fwsim exec):";
  const auto nodes = sim::LinuxDeviceNodes(machine);
  if (nodes.empty()) std::cout << " none";
  std::cout << "\n";
  for (const auto& node : nodes) {
    std::cout << "  " << node.path << "  ";
    switch (node.kind) {
      case sim::LinuxNode::Kind::NvmeController:
        std::cout << "NVMe controller " << node.deviceKey;
        break;
      case sim::LinuxNode::Kind::NvmeNamespace:
        std::cout << "namespace 1 of " << node.deviceKey;
        break;
      case sim::LinuxNode::Kind::ScsiGeneric:
        std::cout << "SCSI generic, disk " << node.diskNumber << " (" << node.deviceKey << ")";
        break;
    }
    std::cout << "\n";
  }
}

// Each fault rule prints as one line of compact JSON.
void ShowFaultsAndState(sim::Machine& machine) {
  std::cout << "\nFaults:";
  const auto rules = machine.GetFaults().Rules();
  if (rules.empty()) std::cout << " none";
  std::cout << "\n";
  for (const auto& rule : rules) std::cout << "  " << rule.ToJson().dump() << "\n";

  std::cout << "\nState in " << machine.Folder().string() << ":\n";
  std::error_code ec;
  std::vector<fs::path> files;
  // The machine's own files: not what its drive folders hold, and no link,
  // whose target (the installed program's, say) lies outside the machine.
  for (auto it = fs::recursive_directory_iterator(machine.Folder(), ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(machine.Folder());
    // Only the first path component is tested, so a top-level "drive_" entry is skipped. For a
    // folder, disable_recursion_pending keeps the iterator from descending into it.
    if (relative.begin()->string().starts_with("drive_")) {
      it.disable_recursion_pending();
      continue;
    }
    // symlink_status does not follow links, so links and folders are not listed. Lock files are
    // left out as well.
    if (relative.extension() == ".lock" || relative.filename() == "lock" ||
        !fs::is_regular_file(it->symlink_status(ec))) {
      continue;
    }
    files.push_back(relative);
  }
  // Directory iteration order is unspecified, so the list is sorted to keep the output stable from
  // run to run.
  std::sort(files.begin(), files.end());
  for (const fs::path& relative : files) {
    std::cout << "  " << relative.string() << "  ("
              << fs::file_size(machine.Folder() / relative, ec) << " bytes)";
    if (relative == "trace.jsonl") {
      // The file's last record, read from its end: its number counts the
      // machine's records so far.
      const auto last = sim::Trace::ReadLast(machine.Folder() / relative, 1);
      // A missing "seq" field prints 0. An empty or unreadable trace prints no record number at
      // all.
      if (!last.empty()) std::cout << ", last record #" << last.back().value("seq", 0ull);
    }
    std::cout << "\n";
  }
  std::cout << "Power cycles: " << machine.PowerCycleCount() << "\n";
  if (machine.PoweredOff()) {
    std::cout << "Power: off (the session powered the PC off; fwsim power-cycle or fwsim logon "
                 "powers it on)\n";
  }
}

}  // namespace

// Every section reads the one machine opened here, in the order listed below.
int Show(const Args& args) {
  if (WantsHelp(args)) {
    std::cout << "fwsim show DIR\n"
                 "  Lists a machine: Windows facts, the device tree with instance IDs and\n"
                 "  services, controllers, disks with their numbers and partitions, volumes\n"
                 "  with drive letters and interface paths, each NVMe drive's running\n"
                 "  firmware and slots, the program's registry values, the scheduled tasks,\n"
                 "  the object names running processes hold (a running program's), faults,\n"
                 "  and the machine's state files.\n"
                 "  \"fwsim show default\" shows the default machine (created on first use).\n";
    return kOk;
  }
  if (args.size() != 1) return UsageError("show", "takes one machine folder");
  const auto folder = MachineFolder(args[0]);
  std::error_code ec;
  std::unique_ptr<sim::Machine> machine;
  int refused = kOk;
  // Only the default folder is created when it has no machine.json. Any other folder without one
  // goes through OpenMachine, which refuses it.
  if (!fs::exists(folder / "machine.json", ec) && folder == sim::Machine::DefaultFolder()) {
    std::string error;
    machine = sim::Machine::Create(folder, "default", false, &error);
    if (!machine) {
      std::cerr << "fwsim show: " << error << "\n";
      return kFailed;
    }
  } else if (machine = OpenMachine("show", args[0], &refused); !machine) {
    return refused;
  }
  std::cout << "Machine " << folder.string() << " (template "
            << machine->Description().value("template", std::string("?")) << ")\n";
  ShowOs(machine->Os());
  ShowTree(*machine);
  ShowStorage(*machine);
  ShowDriveFirmware(*machine);
  ShowLinuxNodes(*machine);
  ShowProgramState(*machine);
  ShowFaultsAndState(*machine);
  return kOk;
}

}  // namespace fwsim
