#include "trace_sink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "sim/trace.h"

namespace sim {

TraceSink::TraceSink(std::filesystem::path file, std::uint64_t rotateBytes)
    : file_(std::move(file)), rotateBytes_(rotateBytes) {}

TraceSink::~TraceSink() { Close(); }

void TraceSink::Open() {
  fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

void TraceSink::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TraceSink::Write(std::string_view line) {
  if (file_.empty()) return;
  if (fd_ < 0) Open();
  if (fd_ < 0) return;
  if (::write(fd_, line.data(), line.size()) < 0) return;
  struct stat written {};
  if (::fstat(fd_, &written) == 0 && static_cast<std::uint64_t>(written.st_size) >= rotateBytes_)
    Rotate();
}

void TraceSink::Rotate() {
  // The lock on the file being moved keeps two processes from moving it
  // twice; one that finds the name on a newer file only follows it.
  ::flock(fd_, LOCK_EX);
  struct stat open {};
  struct stat named {};
  if (::fstat(fd_, &open) == 0 && ::stat(file_.c_str(), &named) == 0 &&
      open.st_ino == named.st_ino && open.st_dev == named.st_dev) {
    (void)std::rename(file_.c_str(), Trace::RotatedFile(file_).c_str());
  }
  Close();  // also releases the lock
  Open();
}

}  // namespace sim
