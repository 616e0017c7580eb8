// Every sim test process runs on its own machine in a temp folder, never on
// the user's default machine.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

const bool g_machineSelected = [] {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "fw-sim-tests-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) {
    ::setenv("FLASHWRIGHT_MACHINE", (std::filesystem::path(pattern) / "machine").c_str(), 1);
  }
  return true;
}();

}  // namespace
