// Fixtures of the simulated-PC tests: temporary machine folders.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sim/machine.h"

namespace sim_test {

// A fresh folder under the system's temp folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fw-sim-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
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

// A machine created from a template in its own temp folder.
struct TempMachine {
  explicit TempMachine(const std::string& templateName = "default") {
    machine = sim::Machine::Create(folder.Path() / "m", templateName, false, &error);
  }
  TempFolder folder;
  std::string error;
  std::unique_ptr<sim::Machine> machine;
};

}  // namespace sim_test
