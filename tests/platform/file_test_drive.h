// A fresh host folder mapped to drive T: for each test, with the current
// directory at T:\ while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/machine_hooks.h"
#include "platform/path_map.h"

namespace flashwright_test {

// Tests derive from TestDrive and reach the drive's files through T: names, while checking the
// results through host paths built by Host.
class TestDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The machine's own drive map must be in place before T: joins it.
    platform::EnsureMachineLoaded();
    // The process id plus a per-process counter gives each test its own folder, for example
    // flashwright_files_1234_0 and then flashwright_files_1234_1.
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("flashwright_files_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears anything left under the same name before the folder is made again.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    platform::SetDriveMapping(L'T', root_);
    // Saved so TearDown can put the current directory back.
    savedCurrent_ = platform::CurrentDirectory();
    platform::SetCurrentDirectoryPath(L"T:\\");
  }

  void TearDown() override {
    // The current directory is restored while T: is still mapped; the error_code form of
    // remove_all reports failure without throwing.
    platform::SetCurrentDirectoryPath(savedCurrent_);
    platform::RemoveDriveMapping(L'T');
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  [[nodiscard]] std::filesystem::path Host(const std::string& relative) const {
    // An empty relative path gives the drive's root folder itself.
    return relative.empty() ? root_ : root_ / relative;
  }

  void MakeFile(const std::string& relative, const std::string& content = {}) const {
    // Missing parents are created, so "full/inside.txt" also makes the folder full.
    std::filesystem::create_directories(Host(relative).parent_path());
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return; the default content makes an empty file.
    std::ofstream(Host(relative), std::ios::binary) << content;
  }

  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(Host(relative));
  }

  [[nodiscard]] std::string ReadHost(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  [[nodiscard]] bool HostExists(const std::string& relative) const {
    return std::filesystem::exists(Host(relative));
  }

  std::filesystem::path root_;
  std::wstring savedCurrent_;
};

// Closes a handle at the end of a scope.
class ScopedHandle {
 public:
  // The object takes sole charge of closing the handle; copying is deleted so the handle is never
  // closed twice.
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() {
    // Both INVALID_HANDLE_VALUE and null are skipped, because neither is an open handle.
    if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
  }
  [[nodiscard]] HANDLE Get() const { return handle_; }
  // Only INVALID_HANDLE_VALUE counts as invalid, the value CreateFileW returns on failure.
  [[nodiscard]] bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace flashwright_test
