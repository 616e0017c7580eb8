// An exclusive flock() on a lock file for as long as the object lives: the
// one way the processes of a machine take turns on a file they share
// (machine.json, a drive's state, the power record, the trace). flock locks
// belong to an open file, so two objects of one process exclude each other
// too.
#pragma once

#include <filesystem>

namespace sim {

class FileLock {
 public:
  // Locks `lockFile` (created when missing); waits while another holds it.
  explicit FileLock(const std::filesystem::path& lockFile);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Whether the lock is held (false when the lock file cannot be opened).
  [[nodiscard]] bool Held() const { return fd_ >= 0; }
  // The lock file's descriptor, for a caller that keeps a few bytes in it.
  [[nodiscard]] int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// "<file>.lock", the lock file beside a file.
[[nodiscard]] std::filesystem::path LockFileOf(const std::filesystem::path& file);

}  // namespace sim
