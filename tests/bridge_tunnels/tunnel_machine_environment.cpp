// Before the first platform call, writes the tests' machine into a temp
// folder and selects it with FLASHWRIGHT_MACHINE: the "usb-asmedia" machine
// with the "usb-jmicron" bridge added on port 2 as disk 2.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "sim/templates.h"

namespace {

nlohmann::json& UsbDevices(nlohmann::json& machine) {
  for (nlohmann::json& controller : machine["pci"]) {
    if (controller.value("kind", "") == "usb_host") return controller["usb"]["devices"];
  }
  return machine["pci"];  // not reached with the templates as they are
}

bool WriteMachine(const std::filesystem::path& folder) {
  auto machine = sim::BuildTemplate("usb-asmedia");
  auto jmicron = sim::BuildTemplate("usb-jmicron");
  if (!machine || !jmicron) return false;
  nlohmann::json device = UsbDevices(*jmicron).at(0);
  device["port"] = 2;
  device["disk"]["number"] = 2;
  UsbDevices(*machine).push_back(device);
  std::filesystem::create_directories(folder);
  std::ofstream file(folder / "machine.json");
  file << machine->dump(2);
  return static_cast<bool>(file);
}

const bool g_machineWritten = [] {
  std::string pattern = (std::filesystem::temp_directory_path() / "fw-tunnels-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return false;
  const std::filesystem::path folder = std::filesystem::path(pattern) / "machine";
  if (!WriteMachine(folder)) return false;
  ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
  return true;
}();

}  // namespace
