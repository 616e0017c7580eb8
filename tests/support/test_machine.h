// Machines for test programs and benchmarks. Every folder made here lives
// under the system's temp folder and is removed again: a TempFolder when it
// goes out of scope, a process folder when the process exits.
//
// A test program whose code reaches the platform runs on one machine per
// process, selected with FLASHWRIGHT_MACHINE before the first platform call:
// call SelectMachine (or SelectFreshMachine) from a namespace-scope
// initializer. A test that needs a machine of its own, beside the process's,
// takes a TempMachine.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/machine.h"
#include "sim/templates.h"

namespace test_support {

namespace detail {

// A fresh folder "<temp>/<prefix>-XXXXXX"; empty when it cannot be made.
inline std::filesystem::path MakeTempFolder(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Removes its folders when static objects are destroyed at exit. The
// process's machine is never destroyed, so nothing writes to them after.
class ExitSweeper {
 public:
  ~ExitSweeper() {
    std::lock_guard lock(mutex_);
    for (const auto& folder : folders_) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  void Add(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folders_.push_back(std::move(folder));
  }

 private:
  std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
};

inline ExitSweeper& Sweeper() {
  static ExitSweeper sweeper;
  return sweeper;
}

}  // namespace detail

// A fresh folder, removed with everything in it when this goes out of scope.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "fw-test")
      : path_(detail::MakeTempFolder(prefix)) {}
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fresh folder removed when the process exits; empty when it cannot be made.
[[nodiscard]] inline std::filesystem::path ProcessTempFolder(std::string_view prefix = "fw-test") {
  std::filesystem::path folder = detail::MakeTempFolder(prefix);
  if (!folder.empty()) detail::Sweeper().Add(folder);
  return folder;
}

using MachineEdit = std::function<void(nlohmann::json&)>;

// Writes the template's machine.json, changed by `edit`, into "machine" of a
// process temp folder and selects it with FLASHWRIGHT_MACHINE. Returns the
// machine folder, empty when anything failed. Touches no machine, so it can
// run before the first platform call.
[[nodiscard]] inline std::filesystem::path SelectMachine(const std::string& templateName,
                                                         const MachineEdit& edit = {},
                                                         std::string_view prefix = "fw-test") {
  auto description = sim::BuildTemplate(templateName);
  if (!description) return {};
  if (edit) edit(*description);
  const std::filesystem::path parent = ProcessTempFolder(prefix);
  if (parent.empty()) return {};
  const std::filesystem::path folder = parent / "machine";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream file(folder / "machine.json");
  file << description->dump(2);
  file.close();
  if (ec || !file) return {};
  ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
  return folder;
}

// Selects a machine folder that does not exist yet: the platform creates
// the default machine there on first use.
[[nodiscard]] inline std::filesystem::path SelectFreshMachine(std::string_view prefix = "fw-test") {
  const std::filesystem::path parent = ProcessTempFolder(prefix);
  if (parent.empty()) return {};
  const std::filesystem::path folder = parent / "machine";
  ::setenv("FLASHWRIGHT_MACHINE", folder.c_str(), 1);
  return folder;
}

// The machine's first USB host controller; null when it has none.
[[nodiscard]] inline nlohmann::json* UsbHost(nlohmann::json& machine) {
  for (nlohmann::json& controller : machine["pci"]) {
    if (controller.value("kind", "") == "usb_host") return &controller;
  }
  return nullptr;
}

// A machine created from a template in a temp folder of its own, apart
// from the process's machine.
struct TempMachine {
  explicit TempMachine(const std::string& templateName = "default") {
    machine = sim::Machine::Create(folder.Path() / "m", templateName, false, &error);
  }
  TempFolder folder;
  std::string error;
  std::unique_ptr<sim::Machine> machine;
};

}  // namespace test_support
