#include "state_document.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

namespace sim {
namespace {

class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& file)
      : descriptor_(::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (descriptor_ >= 0 && ::flock(descriptor_, LOCK_EX) != 0) {
      ::close(descriptor_);
      descriptor_ = -1;
    }
  }
  ~FileLock() {
    if (descriptor_ >= 0) ::close(descriptor_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  [[nodiscard]] bool Held() const { return descriptor_ >= 0; }

 private:
  int descriptor_;
};

}  // namespace

nlohmann::json ReadStateDocument(const std::filesystem::path& file) {
  std::ifstream in(file);
  nlohmann::json document = nlohmann::json::parse(in, nullptr, false);
  return document.is_object() ? document : nlohmann::json::object();
}

bool UpdateStateDocument(const std::filesystem::path& file,
                         const std::function<bool(nlohmann::json&)>& edit) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const FileLock lock(file);
  if (!lock.Held()) return false;
  nlohmann::json document = ReadStateDocument(file);
  if (!edit(document)) return true;
  const std::filesystem::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << document.dump(2) << '\n';
    if (!out) return false;
  }
  std::filesystem::rename(temporary, file, ec);
  return !ec;
}

}  // namespace sim
