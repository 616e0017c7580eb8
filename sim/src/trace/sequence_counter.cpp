#include "sequence_counter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace sim {

SequenceCounter::SequenceCounter(const std::filesystem::path& file) {
  if (file.empty()) return;
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat info {};
  // A new file grows to the counter's size once; a shorter one is extended
  // with zeros, which every process sees alike.
  if (::fstat(fd, &info) == 0 && (info.st_size >= static_cast<off_t>(sizeof(std::uint64_t)) ||
                                  ::ftruncate(fd, sizeof(std::uint64_t)) == 0)) {
    void* mapped =
        ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) shared_ = static_cast<std::uint64_t*>(mapped);
  }
  ::close(fd);
}

SequenceCounter::~SequenceCounter() {
  if (shared_ != nullptr) ::munmap(shared_, sizeof(std::uint64_t));
}

std::uint64_t SequenceCounter::Next() {
  if (shared_ == nullptr) return local_++;
  return std::atomic_ref<std::uint64_t>(*shared_).fetch_add(1);
}

std::uint64_t SequenceCounter::Peek() const {
  if (shared_ == nullptr) return local_;
  return std::atomic_ref<std::uint64_t>(*shared_).load();
}

}  // namespace sim
