/*
 * Reads and writes the machine's state files through POSIX descriptors. WriteFileAtomically writes
 * a sibling ".tmp" file and renames it over the target. JsonFileInPlace and ImageFileInPlace keep
 * a descriptor open between writes and overwrite bytes at fixed offsets. Each falls back to the
 * atomic path when it cannot open the file, and JsonFileInPlace also when a text does not suit an
 * in-place write. The read and write loops retry on EINTR and resume after short transfers.
 */
#include "common/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace sim {
namespace {

// Closes the descriptor when it goes.
struct Descriptor {
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

bool WriteAll(int fd, std::span<const BYTE> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool ReadAllAt(int fd, std::span<BYTE> bytes, std::size_t offset) {
  while (!bytes.empty()) {
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // A zero return is end of file before every byte came, so the read fails.
    if (got <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::size_t>(got);
  }
  return true;
}

bool WriteAllAt(int fd, std::span<const BYTE> bytes, std::size_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += static_cast<std::size_t>(written);
  }
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const BYTE> bytes) {
  std::error_code ec;
  // Its error is not checked here; a missing folder shows up as the open failing.
  std::filesystem::create_directories(path.parent_path(), ec);
  const auto temp = std::filesystem::path(path).concat(".tmp");
  {
    // O_TRUNC empties a temp file left from an earlier write. The inner scope closes the
    // descriptor before the rename.
    Descriptor out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.fd < 0 || !WriteAll(out.fd, bytes)) return false;
  }
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

bool JsonFileInPlace::Write(std::string_view text) {
  static const auto kPageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto replace = [&] {
    Forget();  // the new file is another one
    return WriteFileAtomically(path_,
                               std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()));
  };
  // Texts over a page, empty texts and texts not ending in a newline all take the atomic path.
  if (text.size() > kPageBytes || text.empty() || text.back() != '\n') return replace();
  // Opened without O_TRUNC, so the old bytes stay until the single write below covers them.
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return replace();
  // The length is looked up once, then carried in length_ from one write to the next.
  if (length_ == kUnknown) {
    struct stat facts {};
    if (::fstat(fd_, &facts) != 0) return replace();
    length_ = static_cast<std::size_t>(facts.st_size);
  }
  // A file longer than a page cannot be covered by one write of at most a page.
  if (length_ > kPageBytes) return replace();
  std::string_view written = text;
  std::string padded;
  // Example: a 10-byte file and the 8-byte text "{\"a\":1}\n" give its first 7 bytes, 2 spaces and
  // the newline, 10 bytes in all.
  if (text.size() < length_) {
    padded.assign(text.substr(0, text.size() - 1));
    padded.append(length_ - 1 - padded.size(), ' ');
    padded.push_back('\n');
    written = padded;
  }
  // A short write counts as failure; Forget makes the next write reopen the file and stat it
  // again.
  if (::pwrite(fd_, written.data(), written.size(), 0) != static_cast<ssize_t>(written.size())) {
    Forget();
    return false;
  }
  // A text longer than the file but within a page grows the file, and that becomes the known
  // length.
  length_ = written.size();
  return true;
}

void JsonFileInPlace::Forget() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  length_ = kUnknown;
}

bool ImageFileInPlace::Write(std::span<const BYTE> image, std::size_t begin, std::size_t end) {
  end = std::min(end, image.size());
  if (begin >= end) return true;
  // Without O_CREAT a missing file fails to open, and the whole image is written atomically
  // instead.
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd_ < 0) return WriteFileAtomically(path_, image);
  // Widens the range to whole pages: begin 5000 and end 5001 give 4096 to 8192, cut to the image's
  // size.
  const std::size_t first = begin / kPage * kPage;
  const std::size_t last = std::min(image.size(), (end + kPage - 1) / kPage * kPage);
  if (WriteAllAt(fd_, image.subspan(first, last - first), first)) return true;
  Forget();
  return false;
}

void ImageFileInPlace::Forget() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<std::vector<BYTE>> ReadWholeFile(const std::filesystem::path& path) {
  Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat facts {};
  if (in.fd < 0 || ::fstat(in.fd, &facts) != 0) return std::nullopt;
  std::vector<BYTE> bytes(static_cast<std::size_t>(facts.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(in.fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(got);
  }
  // Trims to what was read when the file shrank; a file that grew after fstat yields only its
  // first st_size bytes.
  bytes.resize(done);
  return bytes;
}

}  // namespace sim
