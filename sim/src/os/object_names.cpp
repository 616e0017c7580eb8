#include "os/object_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/file_lock.h"
#include "common/json_util.h"
#include "platform/text.h"
#include "sim/programs.h"

namespace sim {
namespace {

// A folder level of a long name: room for the level's mark or ".lock".
constexpr std::size_t kLevelBytes = 200;
// Ends every folder level: no lock file (".lock") ends so, so the levels of
// one name never meet the lock file of another.
constexpr char kLevelMark = '%';

bool KeptAsIs(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

std::string Unit(unsigned char c) {
  if (KeptAsIs(c)) return std::string(1, static_cast<char>(c));
  char escaped[4];
  std::snprintf(escaped, sizeof escaped, "%%%02X", c);
  return escaped;
}

// flock() until it is not interrupted; false with errno on failure.
bool Lock(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

class LockFileClaim final : public platform::machine::ObjectNameClaim {
 public:
  explicit LockFileClaim(int fd) : fd_(fd) {}
  ~LockFileClaim() override { ::close(fd_); }
  LockFileClaim(const LockFileClaim&) = delete;
  LockFileClaim& operator=(const LockFileClaim&) = delete;

 private:
  int fd_;
};

// The value of a hex digit, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The name whose lock file is `file` below `namespaceFolder`: the levels
// without their marks, ".lock" taken off, each %XX the byte it stands for.
std::wstring NameOfFile(const std::filesystem::path& namespaceFolder,
                        const std::filesystem::path& file) {
  std::string escaped;
  for (const std::filesystem::path& part : file.lexically_relative(namespaceFolder)) {
    std::string text = part.string();
    if (!text.empty() && text.back() == kLevelMark) text.pop_back();
    escaped += text;
  }
  escaped.resize(escaped.size() - std::string_view(".lock").size());
  std::string bytes;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const int high = escaped[i] == '%' && i + 2 < escaped.size() ? HexDigit(escaped[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(escaped[i + 2]) : -1;
    if (low < 0) {
      bytes += escaped[i];
      continue;
    }
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return platform::FromUtf8(bytes);
}

}  // namespace

std::filesystem::path ObjectNameFile(const std::filesystem::path& namespaceFolder,
                                     std::wstring_view name) {
  std::filesystem::path path = namespaceFolder;
  std::string level;
  for (const char c : json_util::Narrow(name)) {
    const std::string unit = Unit(static_cast<unsigned char>(c));
    if (level.size() + unit.size() > kLevelBytes) {
      path /= level + kLevelMark;
      level.clear();
    }
    level += unit;
  }
  return path / (level + ".lock");
}

std::unique_ptr<platform::machine::ObjectNameClaim> ClaimObjectName(
    const std::filesystem::path& machineFolder, std::wstring_view name, bool* heldElsewhere,
    std::string* error) {
  const std::filesystem::path folder = machineFolder / "objects";
  const std::filesystem::path file = ObjectNameFile(folder, name);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    *error = file.parent_path().string() + ": " + ec.message();
    return nullptr;
  }
  // One claim at a time: the exclusive look below is a claim's own, never
  // taken by another claim for a holder.
  const FileLock turn(LockFileOf(folder));
  if (!turn.Held()) {
    *error = LockFileOf(folder).string() + ": " + std::strerror(errno);
    return nullptr;
  }
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = file.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // The file locks for this process alone when no other one holds it.
  const bool alone = Lock(fd, LOCK_EX | LOCK_NB);
  if ((!alone && errno != EWOULDBLOCK) || !Lock(fd, LOCK_SH)) {
    *error = file.string() + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  *heldElsewhere = !alone;
  return std::make_unique<LockFileClaim>(fd);
}

std::vector<std::wstring> HeldObjectNames(const std::filesystem::path& machineFolder) {
  const std::filesystem::path folder = machineFolder / "objects";
  std::vector<std::wstring> held;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return held;
  // A claim's look at a name never meets this one's: a claim that found
  // the name locked would take this look for a holder.
  const FileLock turn(LockFileOf(folder));
  if (!turn.Held()) return held;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".lock" || !it->is_regular_file(ec)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // A live holder keeps a shared lock on it: then no exclusive one is had.
    if (!Lock(fd, LOCK_EX | LOCK_NB) && errno == EWOULDBLOCK) {
      held.push_back(NameOfFile(folder, it->path()));
    }
    ::close(fd);
  }
  std::sort(held.begin(), held.end());
  return held;
}

}  // namespace sim
