// A working folder of a test's own. Code under test that writes files by
// relative names (the QC1200 update image's copy, the bridge's bin and dump
// files) would otherwise leave them in the folder the test program was
// started from, the source tree among them. While a WorkingFolder lives,
// relative names on both sides (the test's own files and the Windows
// surface's) land in a fresh folder, removed with everything in it when it
// ends; the working folder before is put back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/path_map.h"
#include "test_machine.h"

namespace test_support {

class WorkingFolder {
 public:
  explicit WorkingFolder(std::string_view prefix = "fw-cwd")
      : folder_(prefix), windowsBefore_(platform::CurrentDirectory()) {
    std::error_code ec;
    hostBefore_ = std::filesystem::current_path(ec);
    const std::wstring windows = platform::ToWindowsPath(folder_.Path());
    if (ec || folder_.Path().empty() || windows.empty()) return;
    std::filesystem::current_path(folder_.Path(), ec);
    if (ec) return;
    platform::SetCurrentDirectoryPath(windows);
    entered_ = true;
  }
  ~WorkingFolder() {
    if (!entered_) return;
    std::error_code ignored;
    std::filesystem::current_path(hostBefore_, ignored);
    platform::SetCurrentDirectoryPath(windowsBefore_);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // Whether the process works in the folder now.
  [[nodiscard]] bool Entered() const { return entered_; }
  [[nodiscard]] const std::filesystem::path& Path() const { return folder_.Path(); }

 private:
  TempFolder folder_;
  std::wstring windowsBefore_;
  std::filesystem::path hostBefore_;
  bool entered_ = false;
};

}  // namespace test_support
