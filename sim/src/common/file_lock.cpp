/*
 * Opens or creates the lock file and blocks in flock until it holds an exclusive lock, retrying
 * each time a signal interrupts the wait. The destructor unlocks and closes the file.
 */
#include "common/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace sim {

FileLock::FileLock(const std::filesystem::path& lockFile) {
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // When opening fails, or flock fails for any reason other than EINTR, fd_ stays -1, so Held() is
  // false and the destructor does nothing.
  if (fd_ < 0) return;
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

std::filesystem::path LockFileOf(const std::filesystem::path& file) {
  return std::filesystem::path(file).concat(".lock");
}

}  // namespace sim
