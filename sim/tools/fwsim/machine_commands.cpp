// fwsim templates, new and power-cycle.
#include <iostream>

#include "commands.h"
#include "sim/machine.h"
#include "sim/templates.h"

namespace fwsim {

// Each template's summary starts at the same column: the name is padded to 16 characters, so
// "default" (7 characters) is followed by 9 spaces. A name of 15 or more characters still gets
// exactly one space before its summary.
int Templates(const Args& args) {
  if (WantsHelp(args)) {
    std::cout
        << "fwsim templates\n  Lists the machines \"fwsim new --template NAME\" can create.\n";
    return kOk;
  }
  if (!args.empty()) return UsageError("templates", "takes no arguments");
  for (const auto& entry : sim::Templates()) {
    std::cout << "  " << entry.name
              << std::string(16 - std::min<std::size_t>(15, entry.name.size()), ' ')
              << entry.summary << "\n";
  }
  return kOk;
}

// Parses its own arguments in any order. The first argument without a leading dash is the folder,
// and a second one is refused. "--template" takes the next argument as the name even if that
// argument starts with a dash.
int New(const Args& args) {
  if (WantsHelp(args)) {
    std::cout << "fwsim new DIR [--template NAME] [--force]\n"
                 "  Creates a machine in DIR from a built-in template (\"fwsim templates\"\n"
                 "  lists them; the default is \"default\"). An existing machine is kept\n"
                 "  unless --force is given, which replaces it and clears its state and trace.\n";
    return kOk;
  }
  std::string dir;
  std::string templateName = "default";
  bool force = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--template") {
      if (i + 1 >= args.size()) return UsageError("new", "--template needs a name");
      templateName = args[++i];
    } else if (args[i] == "--force") {
      force = true;
    } else if (args[i].starts_with("-")) {
      return UsageError("new", "unknown option " + args[i]);
    } else if (dir.empty()) {
      dir = args[i];
    } else {
      return UsageError("new", "takes one folder");
    }
  }
  if (dir.empty()) return UsageError("new", "which folder? (fwsim new DIR)");
  // The template name is checked before the folder is touched, so an unknown name leaves any
  // existing machine as it was.
  if (!sim::BuildTemplate(templateName)) {
    return UsageError("new", "no template named \"" + templateName + "\" (see fwsim templates)");
  }
  std::error_code ec;
  // The folder is made absolute so the printed export line and show command work from any working
  // directory.
  const std::filesystem::path folder = std::filesystem::absolute(dir, ec);
  // A folder that already has a machine.json is kept unless --force was given. Here exists()
  // reports errors through ec rather than throwing.
  if (std::filesystem::exists(folder / "machine.json", ec) && !force) {
    std::cerr << "fwsim new: " << folder.string()
              << " already holds a machine (use --force to replace it)\n";
    return kFailed;
  }
  // Writing machine.json before anything else makes it this process's machine too.
  ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
  std::string error;
  auto machine = sim::Machine::Create(folder, templateName, force, &error);
  if (!machine) {
    std::cerr << "fwsim new: " << error << "\n";
    return kFailed;
  }
  std::cout << "Created machine \"" << templateName << "\" in " << folder.string() << "\n"
            << "Use it with: export FLASHWRIGHT_MACHINE=" << folder.string() << "\n"
            << "See it with: fwsim show " << folder.string() << "\n";
  return kOk;
}

// Works only on an existing machine. OpenMachine fills in the exit code to return when the folder
// is refused.
int PowerCycle(const Args& args) {
  if (WantsHelp(args)) {
    std::cout << "fwsim power-cycle DIR\n"
                 "  Powers the machine off and on: firmware committed to a drive takes\n"
                 "  effect, the drives' volatile state clears, the boot time moves to now.\n";
    return kOk;
  }
  if (args.size() != 1) return UsageError("power-cycle", "takes one machine folder");
  int refused = kOk;
  auto machine = OpenMachine("power-cycle", args[0], &refused);
  if (!machine) return refused;
  machine->PowerCycle();
  std::cout << "Power-cycled " << machine->Folder().string() << " (power cycle "
            << machine->PowerCycleCount() << ")\n";
  return kOk;
}

}  // namespace fwsim
