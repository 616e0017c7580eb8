// Small helpers of the registry tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "win/types.h"

namespace registry_test {

// A fresh folder under the system's temp folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fw-registry-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder; if it fails, path_
    // stays empty, Path() returns an empty path and the destructor removes nothing.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload keeps remove_all from throwing out of the destructor; a failed
    // removal is ignored.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<BYTE> Bytes(std::initializer_list<int> values) {
  std::vector<BYTE> bytes;
  // The cast to BYTE keeps only the low eight bits, so 256 becomes 0 and -1 becomes 255.
  for (int value : values) bytes.push_back(static_cast<BYTE>(value));
  return bytes;
}

}  // namespace registry_test
