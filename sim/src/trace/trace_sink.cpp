#include "trace_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/trace.h"

namespace sim {

namespace {

// How much a process writes between two looks at the file's size, at most.
constexpr std::uint64_t kMostBetweenLooks = std::uint64_t{1} << 20;

// Whether the file's last byte, at `end`, is other than a line's end.
bool EndsMidLine(int fd, off_t end) {
  char last = '\n';
  return end > 0 && ::pread(fd, &last, 1, end - 1) == 1 && last != '\n';
}

}  // namespace

TraceSink::TraceSink(std::filesystem::path file, std::uint64_t rotateBytes)
    : file_(std::move(file)),
      rotateBytes_(rotateBytes),
      bytesBetweenLooks_(
          std::min(kMostBetweenLooks, std::max<std::uint64_t>(rotateBytes / 16, 1))) {}

TraceSink::~TraceSink() { Close(); }

void TraceSink::Open() {
  fd_ = ::open(file_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  sizeSeen_ = 0;
  writtenSinceLook_ = 0;
  ownEnd_ = -1;
  struct stat facts {};
  if (fd_ >= 0 && ::fstat(fd_, &facts) == 0) sizeSeen_ = static_cast<std::uint64_t>(facts.st_size);
}

void TraceSink::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TraceSink::Write(std::string_view line) {
  if (file_.empty()) return;
  if (fd_ < 0) Open();
  if (fd_ < 0) return;
  // A writer killed in the middle of its line leaves the file without its
  // end: a record appended to it would join that line, and every reader
  // would lose both. The record then starts a line of its own. The file's
  // end is where this process's last line ended unless another process
  // wrote since: only then is its last byte read.
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  const bool newLine = end != ownEnd_ && EndsMidLine(fd_, end);
  std::string ended;
  if (newLine) ended.append("\n").append(line);
  const std::string_view written = newLine ? std::string_view(ended) : line;
  if (::write(fd_, written.data(), written.size()) < 0) return;
  // Another process's line may have come between the look and the write:
  // then the end kept is not the file's, and the next write looks again.
  ownEnd_ = end < 0 ? -1 : end + static_cast<off_t>(written.size());
  writtenSinceLook_ += written.size();
  // This process's own lines are counted; the others' are seen at the next look.
  if (sizeSeen_ + writtenSinceLook_ < rotateBytes_ && writtenSinceLook_ < bytesBetweenLooks_)
    return;
  struct stat facts {};
  if (::fstat(fd_, &facts) != 0) return;
  sizeSeen_ = static_cast<std::uint64_t>(facts.st_size);
  writtenSinceLook_ = 0;
  if (sizeSeen_ >= rotateBytes_) Rotate();
}

void TraceSink::Rotate() {
  // The lock on the file being moved keeps two processes from moving it
  // twice; one that finds the name on a newer file only follows it.
  ::flock(fd_, LOCK_EX);
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_, &open) == 0 && ::stat(file_.c_str(), &named) == 0 &&
      open.st_ino == named.st_ino && open.st_dev == named.st_dev) {
    // The older moved file goes first: a rename that replaces a file makes
    // ext4 write the renamed file's delayed blocks out at once, which costs
    // the request that rotates tens of milliseconds on a large trace.
    const std::filesystem::path rotated = Trace::RotatedFile(file_);
    (void)::unlink(rotated.c_str());
    (void)std::rename(file_.c_str(), rotated.c_str());
  }
  Close();  // also releases the lock
  Open();
}

}  // namespace sim
