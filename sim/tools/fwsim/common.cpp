/*
 * Holds the helpers the fwsim commands share: usage errors, help detection, and finding and
 * opening a machine. MachineFolder resolves the folder and exports it as FLASHWRIGHT_MACHINE, so
 * later code in the process and any program it runs use that machine. OpenMachine calls
 * MachineFolder first, then requires machine.json before calling Machine::Open.
 */
#include <cstdlib>
#include <iostream>

#include "commands.h"
#include "sim/machine.h"

namespace fwsim {

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "fwsim " << command << ": " << message << "\n"
            << "Run \"fwsim " << command << " --help\" for usage.\n";
  return kUsage;
}

// "--help" or "-h" anywhere among the words counts.
bool WantsHelp(const Args& args) {
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

std::filesystem::path MachineFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path folder = dir;
  // "default" means the default machine only when no folder named default exists in the working
  // directory.
  if (dir == "default" && !std::filesystem::exists(folder, ec)) {
    folder = sim::Machine::DefaultFolder();
  }
  // The folder is made absolute before export. An error here is ignored, and the folder stays as
  // it was.
  folder = std::filesystem::absolute(folder, ec);
  ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
  return folder;
}

std::unique_ptr<sim::Machine> OpenMachine(const std::string& command, const std::string& dir,
                                          int* exitCode) {
  const std::filesystem::path folder = MachineFolder(dir);
  std::error_code ec;
  // A folder without machine.json is a usage error, checked before any open is attempted.
  if (!std::filesystem::exists(folder / "machine.json", ec)) {
    std::cerr << "fwsim " << command << ": no machine in " << folder.string() << " (fwsim new "
              << folder.string() << " creates one)\n";
    *exitCode = kUsage;
    return nullptr;
  }
  std::string error;
  auto machine = sim::Machine::Open(folder, &error);
  // On failure the null pointer is still returned, with the reason printed and kFailed set.
  if (!machine) {
    std::cerr << "fwsim " << command << ": " << error << "\n";
    *exitCode = kFailed;
  }
  return machine;
}

}  // namespace fwsim
