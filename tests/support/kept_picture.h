// A picture of a window that a test keeps beside its program in the build
// tree, for a person to look at. Runs of one test program side by side (two
// test runs of one tree) would write that one name over each other while
// another reads it back: each run takes its picture under a name of its own
// (Taken) and puts it in place whole when it ends (a rename), so the kept
// name always holds one run's whole picture.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class KeptPicture {
 public:
  // `stem` names the kept picture: <stem>.png beside the test program.
  explicit KeptPicture(const std::string& stem) {
    std::error_code ec;
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    kept_ = folder / (stem + ".png");
    taken_ = folder / (stem + "." + std::to_string(::getpid()) + ".png");
  }
  ~KeptPicture() {
    std::error_code ec;
    if (!std::filesystem::exists(taken_, ec)) return;
    std::filesystem::rename(taken_, kept_, ec);
    if (ec) std::filesystem::remove(taken_, ec);
  }
  KeptPicture(const KeptPicture&) = delete;
  KeptPicture& operator=(const KeptPicture&) = delete;

  // Where this run takes the picture and reads it back.
  [[nodiscard]] const std::filesystem::path& Taken() const { return taken_; }

 private:
  std::filesystem::path kept_;
  std::filesystem::path taken_;
};

}  // namespace test_support
