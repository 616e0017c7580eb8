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

bool WantsHelp(const Args& args) {
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

std::filesystem::path MachineFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::path folder = dir;
  if (dir == "default" && !std::filesystem::exists(folder, ec)) {
    folder = sim::Machine::DefaultFolder();
  }
  folder = std::filesystem::absolute(folder, ec);
  ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
  return folder;
}

}  // namespace fwsim
